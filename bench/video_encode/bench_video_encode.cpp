// Encodes a moving test picture as fast as the encoder goes and reports the
// frames a second it managed ("encoded_fps") against the rate a call needs
// ("needed_fps"); "realtime" is their ratio, which must stay above 1 with
// room to spare for the rest of the call.
#include "media/gst/elements.h"
#include "media/gst/video_sender.h"

#include "result_line.h"

#include <benchmark/benchmark.h>

#include <chrono>

using namespace quenli::media::gst;

namespace {

// Length of the test picture in its own time, not of the run: a fast encoder finishes sooner.
constexpr int kSeconds = 4;

// Times the whole pipeline, from the switch to playing until the last frame has passed, so
// start-up and the making of the picture count too. Gives 0 when the pipeline reports an error.
double encodedFps(VideoCodec codec, int width, int height, int fps)
{
    GstElement *pipeline = gst_pipeline_new(nullptr);
    GstElement *source = makeElement("videotestsrc");
    const int frames = fps * kSeconds;
    // The source ends the stream after this many frames, 120 at 30 fps, which is what ends the
    // wait below. The sideways movement gives the encoder a changed picture each frame.
    g_object_set(source, "num-buffers", frames, "horizontal-speed", 4, nullptr);
    gst_util_set_object_arg(G_OBJECT(source), "pattern", "smpte");
    GstElement *size = makeElement("capsfilter");
    GstCaps *caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", "width", G_TYPE_INT, width,
        "height", G_TYPE_INT, height, "framerate", GST_TYPE_FRACTION, fps, 1, nullptr);
    g_object_set(size, "caps", caps, nullptr);
    // The capsfilter holds its own reference by now, so this drops only ours.
    gst_caps_unref(caps);
    GstElement *encoder = makeVideoEncoder(codec, 2'500'000, fps);
    GstElement *sink = makeElement("fakesink");
    // Without this the sink would hold each frame until its timestamp, and the result could not
    // exceed fps.
    g_object_set(sink, "sync", FALSE, nullptr);
    // The bin takes ownership of the elements, so releasing the pipeline at the end frees them
    // too.
    gst_bin_add_many(GST_BIN(pipeline), source, size, encoder, sink, nullptr);
    linkChain({ source, size, encoder, sink });
    const auto start = std::chrono::steady_clock::now();
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus *bus = gst_element_get_bus(pipeline);
    GstMessage *end
        = gst_bus_timed_pop_filtered(bus, GST_CLOCK_TIME_NONE, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const bool finished = GST_MESSAGE_TYPE(end) == GST_MESSAGE_EOS;
    gst_message_unref(end);
    gst_object_unref(bus);
    // Elements must be back in the NULL state before their last reference goes.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    // 120 frames in 2 s give 60, which encode() reports as a realtime of 2 at 30 fps.
    return finished ? frames / elapsed.count() : 0;
}

void encode(benchmark::State &state)
{
    ensureGstInitialised();
    const auto codec = state.range(0) == 9 ? VideoCodec::Vp9 : VideoCodec::Vp8;
    const int width = int(state.range(1));
    const int height = int(state.range(2));
    const int fps = int(state.range(3));
    double encoded = 0;
    for (auto _ : state)
        encoded = encodedFps(codec, width, height, fps);
    state.counters["encoded_fps"] = encoded;
    state.counters["needed_fps"] = fps;
    state.counters["realtime"] = encoded / fps;
    // Independent of the codec measured: what the chooser picks at this size and rate when asked
    // for vp9, to set beside the measured ratios.
    state.counters["chosen"] = chooseVideoCodec(QStringLiteral("vp9"), width, height, fps) == VideoCodec::Vp9 ? 9 : 8;
}

// Registers both codecs at six sizes, twelve runs in all. The order of the arguments has to match
// both the names and the state.range() indexes in encode().
void sizes(benchmark::internal::Benchmark *bench)
{
    for (const int codec : { 8, 9 }) {
        for (const auto &[width, height, fps] :
            { std::tuple { 640, 360, 30 }, std::tuple { 1280, 720, 15 }, std::tuple { 1280, 720, 30 },
                std::tuple { 1920, 1080, 15 }, std::tuple { 1920, 1080, 30 }, std::tuple { 2560, 1440, 30 } })
            bench->Args({ codec, width, height, fps });
    }
    bench->ArgNames({ "vp", "width", "height", "fps" })->Iterations(1)->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(encode)->Apply(sizes);
int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    quenli::bench::runBenchmarks();
    benchmark::Shutdown();
    return 0;
}
