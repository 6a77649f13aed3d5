// An extension's panel description as any extension may publish it: read into
// controls and rendered twice into one column, as a new description replaces
// the last. Rendering keeps one widget per control and nothing else, so a
// long run cannot grow.
#include "fuzz_entry.h"

#include "config/theme_manager.h"
#include "config/theme_mode.h"
#include "core/preferences.h"
#include "ui/panels/panel_description.h"
#include "ui/panels/panel_renderer.h"

#include <QApplication>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <memory>

using namespace quenli;

namespace {

struct Rig {
    Rig()
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "fuzz_panel_renderer";
        static char *argv[] = { name, nullptr };
        app = std::make_unique<QApplication>(argc, argv);
        preferences = std::make_unique<core::Preferences>(dir.filePath(QStringLiteral("p.json")));
        mode = std::make_unique<config::ThemeModeNotifier>(*preferences);
        theme = std::make_unique<config::ThemeManager>(*mode, nullptr, std::chrono::milliseconds(0));
        ui::panels::PanelCallbacks callbacks;
        callbacks.onValueChanged = [](const QString &, const QJsonValue &) {};
        renderer = std::make_unique<ui::panels::PanelRenderer>(*theme, nullptr, callbacks);
        renderer->resize(300, 600);
    }

    std::unique_ptr<QApplication> app;
    QTemporaryDir dir;
    std::unique_ptr<core::Preferences> preferences;
    std::unique_ptr<config::ThemeModeNotifier> mode;
    std::unique_ptr<config::ThemeManager> theme;
    std::unique_ptr<ui::panels::PanelRenderer> renderer;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Kept to the end of the process: Qt's own statics go before a static rig would.
    static Rig &rig = *new Rig;
    const QJsonDocument document = QJsonDocument::fromJson(fuzz::bytesOf(data, size));
    std::optional<QJsonObject> description;
    if (document.isObject())
        description = document.object();
    else if (document.isArray())
        description = QJsonObject { { QStringLiteral("widgets"), document.array() } };
    const ui::panels::PanelContent content = ui::panels::panelContentFor(description);
    const QJsonObject values = description ? description->value(QLatin1String("values")).toObject() : QJsonObject();
    for (int pass = 0; pass < 2; ++pass) {
        rig.renderer->render(content.controls, values);
        const QList<QWidget *> widgets = rig.renderer->controlWidgets();
        if (widgets.size() != content.controls.size())
            fuzz::fail("one widget per control");
        if (rig.renderer->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).size() != widgets.size())
            fuzz::fail("no widget outlives its control");
    }
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
