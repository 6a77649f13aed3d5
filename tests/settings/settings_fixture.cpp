#include "settings_fixture.h"

#include "providers/backend_client.h"
#include "supabase/session.h"
#include "support/coro_test.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <stdexcept>

namespace quenli::testing {

SettingsFixture::SettingsFixture()
{
    realtime.listen();
    core::Timings timings;
    timings.themeAnimation = std::chrono::milliseconds(0);
    timings.realtimeBackoffUnit = std::chrono::milliseconds(5);
    module::AppContext::Options options;
    options.preferencesPath = dir.filePath(s(u"prefs.json"));
    options.timings = timings;
    options.clock = clock;
    context = std::make_unique<module::AppContext>(fakes.services, options);
    context->errorZone().setHandler([this](std::exception_ptr error) { errors.append(error); });
    auto fakeTransport = std::make_unique<FakeTransport>();
    transport = fakeTransport.get();
    auto store = std::make_unique<supabase::InMemorySecretStore>();
    secrets = store.get();
    auto media = std::make_unique<media::fake::FakeMediaEngine>(hub);
    engine = media.get();
    auto session = std::make_unique<module::BackendSession>(*context,
        supabase::ClientOptions { realtime.baseUrl(), s(u"anon-key") }, std::move(fakeTransport), std::move(store),
        std::move(media));
    backend = session.get();
    context->setBackend(std::move(session));
    transport->answerEverything(200, "[]");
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
    transport->release();
    const auto quiet = [this] { return transport->inFlight() == 0; };
    waitUntil([&] { return quiet() && (QCoreApplication::processEvents(), quiet()); });
}

QJsonObject profileRow(const QString &id, const QString &name)
{
    return QJsonObject { { s(u"id"), id }, { s(u"auth_id"), s(u"u-1") }, { s(u"username"), name },
        { s(u"display_name"), name }, { s(u"status"), s(u"online") }, { s(u"last_seen"), s(u"2026-01-01T00:00:00Z") },
        { s(u"created_at"), s(u"2025-01-01T00:00:00Z") } };
}

void SettingsFixture::signIn(const QJsonObject &profile)
{
    const QByteArray answer = QByteArray("{\"access_token\":\"access\",\"refresh_token\":\"refresh\","
                                         "\"token_type\":\"bearer\",\"expires_in\":3600,\"expires_at\":")
        + QByteArray::number(clock->now().microseconds() / 1'000'000 + 3600)
        + QByteArray(",\"user\":{\"id\":\"u-1\",\"email\":\"me@example.com\"}}");
    const auto session = supabase::Session::fromStored(QJsonDocument::fromJson(answer).object());
    runTask(secrets->write(backend->client().storageKey(),
        QString::fromUtf8(QJsonDocument(session->toJson()).toJson(QJsonDocument::Compact))));
    const QByteArray rows = QJsonDocument(QJsonArray { profile }).toJson(QJsonDocument::Compact);
    transport->always("GET", s(u"auth_id=eq.u-1"), 200, rows);
    runTask(providers::initializeBackendClient(backend->client()));
    backend->auth().currentUserProvider.get();
    if (!waitUntil([this] { return backend->auth().currentUserProvider.read() != nullptr; }))
        throw std::runtime_error("the profile did not load");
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

void SettingsFixture::settle()
{
    QVERIFY(waitUntilQuiet());
}

} // namespace quenli::testing
