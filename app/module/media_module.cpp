/*
 * Defers the media library until an engine is needed. mediaEngineOnFirstUse only stores the
 * configuration in a LazyMediaEngine; load later resolves the two entry points, prepares GStreamer
 * and returns a factory for the engine.
 */
#include "module/media_module.h"

#include "core/logging.h"
#include "media/lazy_media_engine.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

namespace quenli::module {

namespace {

// The module's entry points (media_module_entry.cpp).
using Prepare = void (*)();
using Create = media::MediaEngine *(*)(const media::gst::GstEngineConfig &);

/// Runs on a worker thread.
media::LazyMediaEngine::Make load(const media::gst::GstEngineConfig &config)
{
    QLibrary library(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/media.so")));
    // The factory and its engines run code from the library after this local object is gone, so it
    // must stay mapped.
    library.setLoadHints(QLibrary::PreventUnloadHint);
    const auto prepare = reinterpret_cast<Prepare>(library.resolve("quenli_media_prepare"));
    const auto create = reinterpret_cast<Create>(library.resolve("quenli_media_create"));
    // resolve loads the library on demand, so a missing file and a missing symbol both end here
    // with an empty factory.
    if (!prepare || !create) {
        qCWarning(core::lcMedia).noquote() << "No media engine:" << library.errorString();
        return {};
    }
    prepare();
    // The entry point returns a bare pointer from new; the unique_ptr takes ownership of it.
    return [create, config] { return std::unique_ptr<media::MediaEngine>(create(config)); };
}

} // namespace

std::unique_ptr<media::MediaEngine> mediaEngineOnFirstUse(media::gst::GstEngineConfig config)
{
    return std::make_unique<media::LazyMediaEngine>([config = std::move(config)] { return load(config); });
}

} // namespace quenli::module
