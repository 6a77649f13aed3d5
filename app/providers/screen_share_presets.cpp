/*
 * Maps a screen-share resolution and frame rate to encoder and capture settings through two
 * independent lookups. The bitrate function matches its table exactly and falls back to one value,
 * while the capture function works with thresholds, so it yields a preset for every pair.
 */
#include "providers/screen_share_presets.h"

#include <array>

namespace quenli::providers {

int screenShareBitrateKbps(int resolution, int fps)
{
    struct Row {
        int resolution;
        std::array<int, 3> kbps; // 15, 30, 60 fps
    };
    static constexpr std::array<Row, 4> kTable { {
        { 480, { 800, 1200, 2000 } },
        { 720, { 1500, 2500, 4000 } },
        { 1080, { 3000, 5000, 8000 } },
        { 1440, { 5000, 8000, 12000 } },
    } };
    // Only exact rates pick a column. For example 1080 at 60 takes column 2 and gives 8000, while
    // 1080 at 24 gives column -1 and so ends at the fallback.
    const int column = fps == 15 ? 0 : fps == 30 ? 1 : fps == 60 ? 2 : -1;
    for (const Row &row : kTable) {
        if (row.resolution == resolution && column >= 0)
            return row.kbps[std::size_t(column)];
    }
    return 3000;
}

media::ScreenShareCaptureOptions screenShareCapturePreset(int resolution, int fps)
{
    media::ScreenShareCaptureOptions preset;
    auto set = [&](int width, int height, int rate, int bitrate) {
        preset.width = width;
        preset.height = height;
        preset.fps = rate;
        preset.presetBitrate = bitrate;
    };
    // The tier may lower the requested rate: 720 lines at 30 fps captures 1280x720 at 15.
    if (resolution >= 1440)
        set(2560, 1440, 30, 6'000'000);
    else if (resolution >= 1080)
        fps < 30 ? set(1920, 1080, 15, 2'500'000) : set(1920, 1080, 30, 4'000'000);
    else if (resolution >= 720)
        fps < 15 ? set(1280, 720, 5, 400'000) : set(1280, 720, 15, 1'500'000);
    else
        set(640, 360, 3, 200'000);
    // Carries the rate as requested, not the tier's, so it can exceed preset.fps.
    preset.maxFrameRate = fps;
    preset.captureAudio = false;
    return preset;
}

} // namespace quenli::providers
