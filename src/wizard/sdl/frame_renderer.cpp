// Dear ImGui's frame: one invisible full-window host whose draw list takes every item in order.
#include "wizard/sdl/frame_renderer.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_sdlrenderer.h>

#include "core/error.h"

namespace tessavon::setup::sdl_view {

// Draws the wizard's paint items through Dear ImGui onto an SDL renderer, for a window or for an
// offscreen surface whose pixels can be read back. A frame is recorded in layout pixels with the
// origin at the layout's corner, and only after ImGui::Render are its draw lists shifted to the
// layout's place in the output. The header band is rendered once into a texture that later frames
// reuse until it is reset. That texture belongs to the renderer, so the cache must be reset before
// the renderer is destroyed.
HeaderCache::~HeaderCache() { reset(); }

void HeaderCache::reset() {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    texture_ = nullptr;
}

// Returns how many leading items make up the band, not an index: a rule found at index 4 gives 5.
// Without such a rule the result is 0, and render_frame paints the whole layer directly.
std::size_t HeaderCache::header_items(const std::vector<PaintItem>& items) {
    // The band's items all lie in the header region; the accent rule along its bottom edge is the last of them.
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto* rule = std::get_if<FillRect>(&items[i]);
        if (rule != nullptr && rule->rect.y == header_band.bottom() && rule->rect.bottom() == header_region.bottom())
            return i + 1;
    }
    return 0;
}

SDL_Texture* HeaderCache::texture(SDL_Renderer& renderer, const ScenePainter& painter,
                                  const std::vector<PaintItem>& items, EditFieldHost& edits) {
    // A cached texture is returned without looking at the items or the scale, so a change to
    // either shows only after reset().
    if (texture_ != nullptr) return texture_;
    const int width = painter.scaled(header_region.width);
    const int height = painter.scaled(header_region.height);
    texture_ = SDL_CreateTexture(&renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, width, height);
    // Nothing is cached on failure, so the caller paints the band directly this time and the next
    // frame tries again.
    if (texture_ == nullptr) return nullptr;
    // The texture is made at the exact pixel size it is shown at, so it is copied pixel for pixel,
    // replacing what lies beneath rather than blending with it.
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);

    // A draw list of its own, rendered on its own into the texture.
    ImDrawList list(ImGui::GetDrawListSharedData());
    // A list made outside a window starts without a draw command, font texture or clip rectangle;
    // these calls supply them before the painter adds anything.
    list._ResetForNewFrame();
    list.PushTextureID(ImGui::GetIO().Fonts->TexID);
    list.PushClipRect(ImVec2(0, 0), ImVec2(static_cast<float>(width), static_cast<float>(height)));
    painter.paint(flatten(items), list, edits);
    list.PopClipRect();
    list.PopTextureID();
    ImDrawList* lists[] = {&list};
    ImDrawData data;
    data.Valid = true;
    data.CmdLists = lists;
    data.CmdListsCount = 1;
    data.TotalVtxCount = list.VtxBuffer.Size;
    data.TotalIdxCount = list.IdxBuffer.Size;
    data.DisplayPos = ImVec2(0, 0);
    data.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
    data.FramebufferScale = ImVec2(1, 1);
    // This runs while the frame's main list is still being recorded, so drawing at once does not
    // disturb it. The earlier target must be restored, or the rest of the frame would land in the
    // texture.
    SDL_Texture* previous = SDL_GetRenderTarget(&renderer);
    SDL_SetRenderTarget(&renderer, texture_);
    SDL_SetRenderDrawColor(&renderer, palette::header_bottom.r, palette::header_bottom.g, palette::header_bottom.b, 255);
    SDL_RenderClear(&renderer);
    ImGui_ImplSDLRenderer_RenderDrawData(&data);
    SDL_SetRenderTarget(&renderer, previous);
    return texture_;
}

namespace {

// The layout's draw lists moved to its place in the output, which the backend then clips to.
void place(ImDrawData& data, const WindowLayout& layout, ImVec2 output) {
    const ImVec2 offset(static_cast<float>(layout.x), static_cast<float>(layout.y));
    if (offset.x != 0 || offset.y != 0) {
        for (int n = 0; n < data.CmdListsCount; ++n) {
            ImDrawList& list = *data.CmdLists[n];
            for (ImDrawVert& vertex : list.VtxBuffer) {
                vertex.pos.x += offset.x;
                vertex.pos.y += offset.y;
            }
            for (ImDrawCmd& command : list.CmdBuffer) {
                command.ClipRect.x += offset.x;
                command.ClipRect.y += offset.y;
                command.ClipRect.z += offset.x;
                command.ClipRect.w += offset.y;
            }
        }
    }
    data.DisplaySize = output;
}

// Paints the items; a translucent fill of the whole layout (the shade under a message or the browser) covers
// the background around a layout that fills a larger window too.
void paint_layer(const ScenePainter& painter, const std::vector<PaintItem>& items, ImDrawList& list, EditFieldHost& edits,
                 const WindowLayout& layout, ImVec2 output) {
    const Rect whole{0, 0, window_width, window_height};
    std::size_t start = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto* fill = std::get_if<FillRect>(&items[i]);
        if (fill == nullptr || fill->colour.a == 255 || !(fill->rect == whole)) continue;
        painter.paint({items.begin() + static_cast<std::ptrdiff_t>(start), items.begin() + static_cast<std::ptrdiff_t>(i)},
                      list, edits);
        // The output's corners in layout coordinates: with a layout at x = 40 in an output 880
        // wide, the fill runs from -40 to 840, which place() later moves to 0 to 880.
        const ImVec2 from(-static_cast<float>(layout.x), -static_cast<float>(layout.y));
        const ImVec2 to(output.x - static_cast<float>(layout.x), output.y - static_cast<float>(layout.y));
        // False keeps this clip from being intersected with the current one, which ends at the
        // layout's edges.
        list.PushClipRect(from, to, false);
        list.AddRectFilled(from, to, IM_COL32(fill->colour.r, fill->colour.g, fill->colour.b, fill->colour.a));
        list.PopClipRect();
        // Skips the fill itself, which would otherwise be painted a second time and darken the
        // layout twice.
        start = i + 1;
    }
    painter.paint({items.begin() + static_cast<std::ptrdiff_t>(start), items.end()}, list, edits);
}

}  // namespace

// Records the layers bottom to top, then clears the output and draws. It does not present the
// result; that is left to the caller.
void render_frame(SDL_Renderer& renderer, const ScenePainter& painter, const std::vector<std::vector<PaintItem>>& layers,
                  EditFieldHost& edits, HeaderCache& header, const WindowLayout& layout) {
    ImGuiIO& io = ImGui::GetIO();
    int output_width = 0;
    int output_height = 0;
    if (SDL_GetRendererOutputSize(&renderer, &output_width, &output_height) != 0) {
        output_width = painter.scaled(window_width);
        output_height = painter.scaled(window_height);
    }
    // Dear ImGui works in the layout's own pixels: its screen is the layout, its pointer relative to it.
    io.DisplaySize = ImVec2(static_cast<float>(painter.scaled(window_width)), static_cast<float>(painter.scaled(window_height)));
    // Dear ImGui marks an absent pointer with a huge negative position, which is left alone. The
    // shift is made in place, so the position must be set afresh in output pixels before each
    // call.
    if (io.MousePos.x > -1e30f && io.MousePos.y > -1e30f) {
        io.MousePos.x -= static_cast<float>(layout.x);
        io.MousePos.y -= static_cast<float>(layout.y);
    }
    const ImVec2 output(static_cast<float>(output_width), static_cast<float>(output_height));
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("wizard", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNav |
                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollbar);
    ImDrawList& list = *ImGui::GetWindowDrawList();
    list.PushClipRectFullScreen();
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const std::vector<PaintItem>& layer = layers[i];
        // Only the bottom layer can supply the cached band; layers above it are painted item by
        // item.
        const std::size_t cached = i == 0 ? HeaderCache::header_items(layer) : 0;
        SDL_Texture* band = cached > 0 ? header.texture(renderer, painter, {layer.begin(), layer.begin() + cached}, edits)
                                       : nullptr;
        if (band != nullptr) {
            // The list merely records the texture's pointer, so the texture must live until the
            // backend draws at the end of this function.
            list.AddImage(band, ImVec2(0, 0),
                          ImVec2(static_cast<float>(painter.scaled(header_region.width)),
                                 static_cast<float>(painter.scaled(header_region.height))));
            paint_layer(painter, flatten({layer.begin() + static_cast<std::ptrdiff_t>(cached), layer.end()}), list, edits,
                        layout, output);
        } else {
            paint_layer(painter, flatten(layer), list, edits, layout, output);
        }
    }
    list.PopClipRect();
    ImGui::End();
    ImGui::Render();
    place(*ImGui::GetDrawData(), layout, output);
    // Clearing the whole output also colours the area around a layout that does not fill it.
    SDL_SetRenderDrawColor(&renderer, palette::content.r, palette::content.g, palette::content.b, 255);
    SDL_RenderClear(&renderer);
    ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
}

OffscreenFrame::OffscreenFrame(int width, int height) : layout_(fit_layout(width, height)) {
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (surface_ != nullptr) renderer_ = SDL_CreateSoftwareRenderer(surface_);
    // One check covers a failed surface and a failed renderer. The destructor does not run when a
    // constructor throws, so the surface is freed here.
    if (renderer_ == nullptr) {
        if (surface_ != nullptr) SDL_FreeSurface(surface_);
        throw SetupError(std::string("Cannot create an offscreen renderer: ") + SDL_GetError());
    }
    context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    // Without these, Dear ImGui would use its default settings and log files in the working
    // directory.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
    fonts_ = std::make_unique<FontSet>(*io.Fonts, layout_.dpi);
    painter_ = std::make_unique<ScenePainter>(*fonts_, layout_.dpi);
    ImGui_ImplSDLRenderer_Init(renderer_);
}

// The order matters: the header texture and the backend's font texture go while the renderer
// exists, the backend shuts down while its context exists, and the atlas is cleared while `fonts_`
// still owns the font bytes. The surface goes last because the renderer draws into it.
OffscreenFrame::~OffscreenFrame() {
    ImGui::SetCurrentContext(context_);
    header_.reset();
    ImGui_ImplSDLRenderer_Shutdown();
    ImGui::GetIO().Fonts->Clear();
    ImGui::DestroyContext(context_);
    SDL_DestroyRenderer(renderer_);
    SDL_FreeSurface(surface_);
}

void OffscreenFrame::render(const std::vector<PaintItem>& items) {
    ImGui::SetCurrentContext(context_);
    ImGui_ImplSDLRenderer_NewFrame();
    // No platform backend measures time here, and Dear ImGui requires a positive step after the
    // first frame.
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    render_frame(*renderer_, *painter_, {items}, *this, header_, layout_);
    // SDL may batch drawing commands; flushing carries them out so that pixel() reads the finished
    // frame.
    SDL_RenderFlush(renderer_);
}

// Coordinates outside the surface give a default Colour. RGBA32 stores the bytes as r, g, b, a on
// any machine, and rows are `pitch` bytes apart: with a pitch of 3200, pixel (10, 2) starts at
// byte 6440. The stored alpha is ignored and reported as 255.
Colour OffscreenFrame::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= surface_->w || y >= surface_->h) return Colour{};
    const auto* row = static_cast<const std::uint8_t*>(surface_->pixels) + static_cast<std::ptrdiff_t>(y) * surface_->pitch;
    const std::uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * 4;
    return Colour{p[0], p[1], p[2], 255};
}

}  // namespace tessavon::setup::sdl_view
