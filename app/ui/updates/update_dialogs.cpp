/*
 * Builds the two update dialogs and opens them on the overlay layer. The question is a coroutine
 * that waits for its modal's result; the progress dialog is opened, updated and closed by separate
 * calls. Layer and progress modal are held through QPointers, which turn null when their objects
 * are destroyed, so each use tests them first.
 */
#include "ui/updates/update_dialogs.h"

#include "ui/kit/adaptive_dialog.h"
#include "ui/kit/dialog_button.h"
#include "ui/kit/overlay_layer.h"
#include "ui/kit/text_styles.h"
#include "ui/updates/progress_line.h"

#include <QVBoxLayout>

#include <cmath>

namespace quenli::ui::updates {
namespace {

using services::InstallAnswer;

constexpr int kDialogWidth = 400;

// A click finishes the dialog around the button with the answer as an int, the type askToInstall()
// asks for and casts back. The button is also the connection's context, so the connection ends
// with it.
kit::DialogButton *answerButton(config::ThemeManager &theme, const QString &name, const QString &label,
    kit::DialogButton::Style style, InstallAnswer answer)
{
    auto *button = new kit::DialogButton(theme, label, style);
    button->setObjectName(name);
    QObject::connect(button, &QAbstractButton::clicked, button,
        [button, answer] { kit::finishDialog(button, QVariant::fromValue(int(answer))); });
    return button;
}

// Clicks on the barrier close neither dialog; Escape is left to the caller, true for the question
// and false for the progress.
kit::ModalOptions cardOptions(const QString &name, bool escapable)
{
    kit::ModalOptions options;
    options.name = name;
    options.closeOnBarrierClick = false;
    options.closeOnEscape = escapable;
    return options;
}

} // namespace

UpdateDialogs::UpdateDialogs(kit::OverlayLayer &layer, config::ThemeManager &theme)
    : m_layer(&layer)
    , m_theme(theme)
{
}

// The progress modal would otherwise stay open with nobody left to update or close it.
UpdateDialogs::~UpdateDialogs()
{
    if (m_progress)
        m_progress->close();
}

QCoro::Task<InstallAnswer> UpdateDialogs::askToInstall(QString text, bool offerLater)
{
    // With the layer gone there is nobody to ask, and the caller gets the same answer as for a
    // dismissed dialog.
    if (!m_layer)
        co_return InstallAnswer::Closed;
    auto *label = new kit::TextLabel(m_theme, kit::TextRole::Body, text);
    label->setObjectName(QStringLiteral("update.available.text"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QList<QWidget *> actions;
    if (offerLater) {
        actions.append(answerButton(m_theme, QStringLiteral("update.later"), QStringLiteral("Later"),
            kit::DialogButton::Style::Text, InstallAnswer::Later));
    }
    actions.append(answerButton(m_theme, QStringLiteral("update.install"), QStringLiteral("Install Now"),
        kit::DialogButton::Style::Filled, InstallAnswer::Install));
    auto *frame = new kit::AdaptiveDialogContent(m_theme, QStringLiteral("Update Available"), label, actions, false);
    frame->setFixedWidth(kDialogWidth);

    // Suspends until the dialog ends. The result is empty when no button gave an answer, as after
    // Escape, and becomes Closed. No member is used after the resumption.
    const std::optional<int> given
        = co_await m_layer->ask<int>(frame, cardOptions(QStringLiteral("update.available"), true));
    co_return given ? InstallAnswer(*given) : InstallAnswer::Closed;
}

void UpdateDialogs::openProgress()
{
    if (!m_layer)
        return;
    // Closes an earlier progress dialog first, since m_progress can follow only one.
    if (m_progress)
        m_progress->close();
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *bar = new ProgressLine(m_theme, body);
    bar->setObjectName(QStringLiteral("update.progress.bar"));
    column->addWidget(bar);
    auto *label = new kit::TextLabel(m_theme, kit::TextRole::Caption, progressText(std::nullopt), body);
    label->setObjectName(QStringLiteral("update.progress.text"));
    column->addWidget(label);
    auto *frame = new kit::AdaptiveDialogContent(m_theme, QStringLiteral("Downloading Update"), body, {}, false);
    frame->setFixedWidth(kDialogWidth);
    m_progress = m_layer->open(frame, cardOptions(QStringLiteral("update.progress"), false));
}

void UpdateDialogs::setProgress(std::optional<double> fraction)
{
    // Null before openProgress() and after the modal is destroyed; a late progress report is then
    // dropped.
    if (!m_progress)
        return;
    // Both names must match those given in openProgress(), because the lookup results are used
    // directly.
    m_progress->findChild<ProgressLine *>(QStringLiteral("update.progress.bar"))->setFraction(fraction);
    m_progress->findChild<QLabel *>(QStringLiteral("update.progress.text"))->setText(progressText(fraction));
}

void UpdateDialogs::closeProgress()
{
    if (m_progress)
        m_progress->close();
}

// Rounds down, so 0.999 still reads 99%. The product 0.29 * 100 comes out just under 29 in binary
// floating point, and the small addition lifts it over before floor().
QString UpdateDialogs::progressText(std::optional<double> fraction)
{
    if (!fraction)
        return QStringLiteral("Downloading...");
    // A hair above the product keeps 0.29 from reading 28.
    return QStringLiteral("Downloading... %1%").arg(int(std::floor(*fraction * 100.0 + 1e-9)));
}

} // namespace quenli::ui::updates
