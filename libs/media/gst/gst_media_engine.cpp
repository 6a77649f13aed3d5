/*
 * Creates rooms and screen share tracks and lists the sound and video devices through GStreamer.
 * The constructor fills the factories the configuration leaves empty, and the rooms are then built
 * from that completed configuration. Listing runs on a worker thread, since it can block, and the
 * caller's coroutine resumes with the result.
 */
#include "media/gst/gst_media_engine.h"

#include "core/errors.h"
#include "core/worker.h"
#include "media/gst/elements.h"
#include "media/gst/gst_media_room.h"
#include "media/gst/sound_devices.h"
#include "media/gst/video_sources.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QNetworkReply>

namespace quenli::media::gst {

namespace {

/// The id the device's own element takes as "device", else its name.
QString deviceIdOf(GstDevice *device)
{
    QString id;
    if (GstElement *element = gst_device_create_element(device, nullptr)) {
        // A new element is floating; sinking it gives this function a reference of its own to
        // release below.
        gst_object_ref_sink(element);
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(element), "device")) {
            gchar *text = nullptr;
            g_object_get(element, "device", &text, nullptr);
            id = QString::fromUtf8(text);
            g_free(text);
        }
        gst_object_unref(element);
    }
    // Reached when no element could be made, when it has no device property or when that property
    // is unset.
    if (id.isEmpty()) {
        gchar *name = gst_device_get_display_name(device);
        id = QString::fromUtf8(name);
        g_free(name);
    }
    return id;
}

} // namespace

GstMediaEngine::GstMediaEngine(GstEngineConfig config)
    : m_config(std::move(config))
{
    ensureGstInitialised();
    // Filled in before any room is made, because GstMediaRoom calls these factories without
    // testing them.
    if (!m_config.microphone)
        m_config.microphone = soundServerSource();
    if (!m_config.speaker)
        m_config.speaker = soundServerSink();
    if (!m_config.camera)
        m_config.camera = cameraSource;
    if (!m_config.devices)
        m_config.devices = listDevices;
}

std::unique_ptr<MediaRoom> GstMediaEngine::createRoom(RoomOptions options)
{
    return std::make_unique<GstMediaRoom>(m_config, std::move(options));
}

QCoro::Task<> GstMediaEngine::prepareConnection(QUrl url)
{
    // One request to the server's web address opens the connection (name
    // lookup, TLS) that the room's socket then reuses.
    url.setScheme(url.scheme() == u"ws" ? QStringLiteral("http") : QStringLiteral("https"));
    std::unique_ptr<QNetworkReply> reply(m_network.head(QNetworkRequest(url)));
    // The reply's error is not read: a failed request ends the task normally, as nothing but the
    // warm connection is wanted from it.
    co_await reply.get();
}

QCoro::Task<QList<MediaDevice>> GstMediaEngine::enumerateDevices()
{
    // The device monitor waits on the sound and video servers. Named: GCC 12
    // destroys a temporary of a co_await expression twice.
    QFuture<QList<MediaDevice>> listing = core::runOnWorker(m_config.devices);
    const QList<MediaDevice> devices = co_await listing;
    co_return devices;
}

QCoro::Task<std::shared_ptr<LocalVideoTrack>> GstMediaEngine::createScreenShareTrack(ScreenShareCaptureOptions options)
{
    co_return startScreenShare(options);
}

QList<MediaDevice> listDevices()
{
    ensureGstInitialised();
    GstDeviceMonitor *monitor = gst_device_monitor_new();
    const std::pair<const char *, MediaDevice::Kind> classes[] = {
        { "Audio/Source", MediaDevice::Kind::AudioInput },
        { "Audio/Sink", MediaDevice::Kind::AudioOutput },
        { "Video/Source", MediaDevice::Kind::VideoInput },
    };
    for (const auto &[deviceClass, kind] : classes)
        gst_device_monitor_add_filter(monitor, deviceClass, nullptr);
    QList<MediaDevice> found;
    if (gst_device_monitor_start(monitor)) {
        GList *devices = gst_device_monitor_get_devices(monitor);
        // Walking the whole list once per class groups the result by kind, whatever order the
        // monitor returns. A device that matches two classes is listed once under each.
        for (const auto &[deviceClass, kind] : classes) {
            for (GList *item = devices; item; item = item->next) {
                auto *device = GST_DEVICE(item->data);
                if (!gst_device_has_classes(device, deviceClass))
                    continue;
                gchar *label = gst_device_get_display_name(device);
                found.append({ deviceIdOf(device), QString::fromUtf8(label), kind });
                g_free(label);
            }
        }
        // Frees the list and the device references it holds; the entries in the result have copied
        // their strings.
        g_list_free_full(devices, gst_object_unref);
        gst_device_monitor_stop(monitor);
    }
    gst_object_unref(monitor);
    return found;
}

} // namespace quenli::media::gst
