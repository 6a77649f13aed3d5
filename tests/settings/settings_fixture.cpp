#include "settings_fixture.h"

#include "support/coro_test.h"

#include <QTest>

#include <stdexcept>

namespace quenli::testing {

namespace {

core::Timings settingsTimings()
{
    core::Timings timings;
    timings.themeAnimation = std::chrono::milliseconds(0);
    return timings;
}

} // namespace

SettingsFixture::SettingsFixture()
    : SessionFixture(settingsTimings(), std::move(made))
{
    themeMode = std::make_unique<config::ThemeModeNotifier>(context->preferences());
    theme = std::make_unique<config::ThemeManager>(*themeMode, nullptr, std::chrono::milliseconds(0));
    page.resize(1000, 800);
    page.show();
    layer = new ui::kit::OverlayLayer(&page);
    snacks = new ui::kit::SnackBarHost(&page, *theme, std::chrono::seconds(30));
    snacks->setObjectName(ui::kit::SnackBarHost::kRootName);
}

SettingsFixture::~SettingsFixture()
{
    for (ui::kit::Modal *modal : layer->modals())
        delete modal;
    endDetachedWork();
}

QJsonObject profileRow(const QString &id, const QString &name)
{
    return QJsonObject { { s(u"id"), id }, { s(u"auth_id"), s(u"u-1") }, { s(u"username"), name },
        { s(u"display_name"), name }, { s(u"status"), s(u"online") }, { s(u"last_seen"), s(u"2026-01-01T00:00:00Z") },
        { s(u"created_at"), s(u"2025-01-01T00:00:00Z") } };
}

ui::kit::Modal *SettingsFixture::waitForModal(const QString &name)
{
    waitUntil([&] { return layer->top() && layer->top()->objectName() == name; }, 3000);
    ui::kit::Modal *top = layer->top();
    return top && top->objectName() == name ? top : nullptr;
}

void SettingsFixture::click(const QString &name)
{
    auto *widget = find(name);
    if (!widget)
        throw std::runtime_error((s(u"no widget ") + name).toStdString());
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(widget->width() / 2, widget->height() / 2));
}

} // namespace quenli::testing
