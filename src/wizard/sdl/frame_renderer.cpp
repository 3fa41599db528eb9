// Dear ImGui's frame: one invisible full-window host whose draw list takes every item in order.
#include "wizard/sdl/frame_renderer.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_sdlrenderer.h>

#include "core/error.h"

namespace tessavon::setup::sdl_view {

void render_frame(SDL_Renderer& renderer, const ScenePainter& painter, const std::vector<std::vector<PaintItem>>& layers,
                  EditFieldHost& edits) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("wizard", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNav |
                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollbar);
    ImDrawList& list = *ImGui::GetWindowDrawList();
    list.PushClipRectFullScreen();
    for (const std::vector<PaintItem>& layer : layers) painter.paint(flatten(layer), list, edits);
    list.PopClipRect();
    ImGui::End();
    ImGui::Render();
    SDL_SetRenderDrawColor(&renderer, palette::content.r, palette::content.g, palette::content.b, 255);
    SDL_RenderClear(&renderer);
    ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
}

OffscreenFrame::OffscreenFrame() {
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, window_width, window_height, 32, SDL_PIXELFORMAT_RGBA32);
    if (surface_ != nullptr) renderer_ = SDL_CreateSoftwareRenderer(surface_);
    if (renderer_ == nullptr) {
        if (surface_ != nullptr) SDL_FreeSurface(surface_);
        throw SetupError(std::string("Cannot create an offscreen renderer: ") + SDL_GetError());
    }
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = ImVec2(window_width, window_height);
    fonts_ = std::make_unique<FontSet>(*io.Fonts, 96);
    painter_ = std::make_unique<ScenePainter>(*fonts_, 96);
    ImGui_ImplSDLRenderer_Init(renderer_);
}

OffscreenFrame::~OffscreenFrame() {
    ImGui_ImplSDLRenderer_Shutdown();
    ImGui::DestroyContext();
    SDL_DestroyRenderer(renderer_);
    SDL_FreeSurface(surface_);
}

void OffscreenFrame::render(const std::vector<PaintItem>& items) {
    ImGui_ImplSDLRenderer_NewFrame();
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    render_frame(*renderer_, *painter_, {items}, *this);
    SDL_RenderFlush(renderer_);
}

Colour OffscreenFrame::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= surface_->w || y >= surface_->h) return Colour{};
    const auto* row = static_cast<const std::uint8_t*>(surface_->pixels) + static_cast<std::ptrdiff_t>(y) * surface_->pitch;
    const std::uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * 4;
    return Colour{p[0], p[1], p[2], 255};
}

}  // namespace tessavon::setup::sdl_view
