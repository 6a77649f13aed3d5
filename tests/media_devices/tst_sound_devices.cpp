/*
 * Opens speakers and microphones through the sound server factories, first with no server to
 * reach, then with a private PulseAudio run from a temporary directory. The tests share the
 * PULSE_SERVER variable: the first points it at a socket path with no server behind it, and
 * startSoundServer() points it at the live one. Qt Test runs slots in the order they are declared,
 * so the case without a server comes first. Helpers identify the element a factory returned and
 * play a tone through it.
 */
#include "tst_sound_devices.h"

#include "media/gst/gst_ptr.h"
#include "media/gst/sound_devices.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>

#include <gst/gst.h>

using namespace quenli::media::gst;

namespace {

QString factoryOf(GstElement *element)
{
    return QString::fromUtf8(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(gst_element_get_factory(element))));
}

// An unset device comes back as a null pointer, which fromUtf8() turns into a null string and
// g_free() accepts. Otherwise g_object_get() returns a copy that must be freed here.
QString deviceOf(GstElement *element)
{
    gchar *device = nullptr;
    g_object_get(element, "device", &device, nullptr);
    const QString text = QString::fromUtf8(device);
    g_free(device);
    return text;
}

/// A second of a tone through `sink` to its end, as a room's speaker
/// chain would play it; false when the pipeline fails on the way.
bool playsThrough(GstElement *sink)
{
    GstElement *pipeline = gst_pipeline_new(nullptr);
    GstElement *tone = gst_element_factory_make("audiotestsrc", nullptr);
    g_object_set(tone, "num-buffers", 10, nullptr);
    GstElement *convert = gst_element_factory_make("audioconvert", nullptr);
    // The bin takes over the floating references, the sink's included. The sink therefore goes
    // away with the pipeline, and callers must not use it after playsThrough() returns.
    gst_bin_add_many(GST_BIN(pipeline), tone, convert, sink, nullptr);
    gst_element_link_many(tone, convert, sink, nullptr);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus *bus = gst_element_get_bus(pipeline);
    GstMessage *message = gst_bus_timed_pop_filtered(
        bus, 10 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    // No message within ten seconds leaves a null pointer, which counts as failure just as an
    // error message does.
    const bool ended = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message)
        gst_message_unref(message);
    gst_object_unref(bus);
    // GStreamer elements must be back in the NULL state before their last reference is dropped.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ended;
}

} // namespace

void TestSoundDevices::initTestCase()
{
    ensureGstInitialised();
    QVERIFY(m_dir.isValid());
}

void TestSoundDevices::withoutASoundServerTheSpeakerDropsAndTheMicrophoneRefuses()
{
    qputenv("PULSE_SERVER", QFile::encodeName(QStringLiteral("unix:%1/none").arg(m_dir.path())));
    for (const std::optional<QString> &device : { std::optional<QString>(), std::optional<QString>(u"speakers"_qs) }) {
        GstElement *sink = soundServerSink()(device);
        QCOMPARE(factoryOf(sink), QStringLiteral("fakesink"));
        // The room's chain still runs into it, in real time.
        QVERIFY(playsThrough(sink));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, soundServerSource()(device));
    }
}

void TestSoundDevices::withASoundServerTheDevicesAreItsOwn()
{
    if (!startSoundServer())
        QSKIP("pulseaudio is not installed");
    for (const std::optional<QString> &device :
        { std::optional<QString>(), std::optional<QString>(u"quenli_test"_qs) }) {
        GstElement *sink = soundServerSink()(device);
        QCOMPARE(factoryOf(sink), QStringLiteral("pulsesink"));
        // With no device asked for, the property is expected to stay unset, which deviceOf() reads
        // as a null string. This check has to come before playsThrough(), which uses up the sink.
        QCOMPARE(deviceOf(sink), device.value_or(QString()));
        QVERIFY(playsThrough(sink));
        GstElement *source = soundServerSource()(device);
        QCOMPARE(factoryOf(source), QStringLiteral("pulsesrc"));
        // The source was never put into a bin, so its reference is still floating: sinking it
        // first makes this the owner, and the unref then frees it.
        gst_object_unref(gst_object_ref_sink(source));
    }
}

void TestSoundDevices::cleanupTestCase()
{
    // The process was never started when PulseAudio is not installed and the test was skipped.
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        m_server.waitForFinished(5000);
    }
}

bool TestSoundDevices::startSoundServer()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (program.isEmpty())
        return false;
    const QString socket = m_dir.filePath(QStringLiteral("native"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Keeps the server's own files in the temporary directory, away from those of the user's
    // PulseAudio.
    environment.insert(QStringLiteral("HOME"), m_dir.path());
    environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_dir.filePath(QStringLiteral("runtime")));
    m_server.setProcessEnvironment(environment);
    m_server.setStandardOutputFile(QProcess::nullDevice());
    m_server.setStandardErrorFile(QProcess::nullDevice());
    // With -n the default startup script is not loaded, so the modules named here are the ones it
    // starts with: a socket that admits clients without a cookie, and a null sink that needs no
    // sound hardware. Staying in the foreground keeps it a child that m_server can stop, and an
    // idle time of -1 keeps it running without clients.
    m_server.start(program,
        { QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
            QStringLiteral("--use-pid-file=no"), QStringLiteral("-L"),
            QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socket), QStringLiteral("-L"),
            QStringLiteral("module-null-sink sink_name=quenli_test") });
    if (!m_server.waitForStarted(5000))
        return false;
    qputenv("PULSE_SERVER", QFile::encodeName(QStringLiteral("unix:") + socket));
    // The socket appears some time after the process has started. The lambda is needed because the
    // macro contains a plain return, which would not compile in a function returning bool.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket), 10000); }();
    return true;
}
