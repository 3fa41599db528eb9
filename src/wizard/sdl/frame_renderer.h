// One frame of the wizard through Dear ImGui onto an SDL renderer, shared by the window and by windowless
// rendering (checks of the painter, the frame-time benchmark).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "wizard/paint.h"
#include "wizard/sdl/scene_painter.h"
#include "wizard/sdl/window_layout.h"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct ImGuiContext;

namespace tessavon::setup::sdl_view {

// The header band, painted once into a texture and copied into every frame after that.
class HeaderCache {
public:
    HeaderCache() = default;
    ~HeaderCache();
    HeaderCache(const HeaderCache&) = delete;
    HeaderCache& operator=(const HeaderCache&) = delete;

    // Lets the texture go (before its renderer does).
    void reset();
    // How many leading items of a scene are the header: those up to the accent rule that closes the band.
    static std::size_t header_items(const std::vector<PaintItem>& items);
    // The texture of the header, painted from `items` (the header's own) the first time.
    SDL_Texture* texture(SDL_Renderer& renderer, const ScenePainter& painter, const std::vector<PaintItem>& items,
                                EditFieldHost& edits);

private:
    SDL_Texture* texture_ = nullptr;
};

// Paints each layer's items in order (after the backends' NewFrame calls) and renders the frame; the caller
// presents it. The first layer's header comes from `header`. The layout goes where `layout` places it in the
// renderer's output, the rest in the content colour; Dear ImGui's pointer is moved into the layout's pixels.
void render_frame(SDL_Renderer& renderer, const ScenePainter& painter, const std::vector<std::vector<PaintItem>>& layers,
                  EditFieldHost& edits, HeaderCache& header, const WindowLayout& layout);

// The wizard drawn into memory with the window's fonts and painter, without a display: 880 x 660 at 96 DPI, or
// a screen of the given size filled as the window fills it.
class OffscreenFrame : private EditFieldHost {
public:
    OffscreenFrame() : OffscreenFrame(window_width, window_height) {}
    OffscreenFrame(int width, int height);
    ~OffscreenFrame() override;
    OffscreenFrame(const OffscreenFrame&) = delete;
    OffscreenFrame& operator=(const OffscreenFrame&) = delete;

    // Paints the items (composites allowed) over the content colour; edit fields show no input here.
    void render(const std::vector<PaintItem>& items);
    // The pixel's red, green and blue after the last render, in the frame's pixels.
    Colour pixel(int x, int y) const;
    const ScenePainter& painter() const { return *painter_; }
    const WindowLayout& layout() const { return layout_; }

private:
    void edit_field(const EditField&) override {}

    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    ImGuiContext* context_ = nullptr;  // each frame its own, so several can live side by side
    std::unique_ptr<FontSet> fonts_;
    std::unique_ptr<ScenePainter> painter_;
    HeaderCache header_;
    WindowLayout layout_;
};

}  // namespace tessavon::setup::sdl_view
