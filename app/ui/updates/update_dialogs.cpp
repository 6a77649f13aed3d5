#include "ui/updates/update_dialogs.h"

#include "ui/updates/modal_card.h"
#include "ui/updates/progress_line.h"

#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace quenli::ui::updates {
namespace {

QPushButton *addButton(ModalCard *card, const QString &name, const QString &label)
{
    auto *button = new QPushButton(label, card);
    button->setObjectName(name);
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    card->actions()->addWidget(button);
    return button;
}

} // namespace

UpdateDialogs::UpdateDialogs(QWidget *page, config::ThemeManager &theme)
    : m_page(page)
    , m_theme(theme)
{
}

UpdateDialogs::~UpdateDialogs()
{
    delete m_progress;
}

QCoro::Task<services::InstallAnswer> UpdateDialogs::askToInstall(QString text, bool offerLater)
{
    using services::InstallAnswer;
    if (!m_page)
        co_return InstallAnswer::Closed;
    QPointer<ModalCard> card
        = new ModalCard(QStringLiteral("update.available"), QStringLiteral("Update Available"), m_page, m_theme);
    auto *label = new QLabel(text, card);
    label->setObjectName(QStringLiteral("update.available.text"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    card->body()->addWidget(label);
    DialogAnswer answer;
    if (offerLater) {
        QPushButton *later = addButton(card, QStringLiteral("update.later"), QStringLiteral("Later"));
        QObject::connect(later, &QPushButton::clicked, &answer, [&answer] { answer.give(InstallAnswer::Later); });
    }
    QPushButton *install = addButton(card, QStringLiteral("update.install"), QStringLiteral("Install Now"));
    install->setDefault(true);
    QObject::connect(install, &QPushButton::clicked, &answer, [&answer] { answer.give(InstallAnswer::Install); });
    card->setEscapable(true);
    QObject::connect(card, &ModalCard::escaped, &answer, [&answer] { answer.give(InstallAnswer::Closed); });
    QObject::connect(card, &QObject::destroyed, &answer, [&answer] { answer.give(InstallAnswer::Closed); });
    card->present();

    const InstallAnswer given = co_await qCoro(&answer, &DialogAnswer::given);
    delete card;
    co_return given;
}

void UpdateDialogs::openProgress()
{
    if (!m_page)
        return;
    delete m_progress;
    m_progress
        = new ModalCard(QStringLiteral("update.progress"), QStringLiteral("Downloading Update"), m_page, m_theme);
    auto *bar = new ProgressLine(m_theme, m_progress);
    bar->setObjectName(QStringLiteral("update.progress.bar"));
    m_progress->body()->addWidget(bar);
    auto *label = new QLabel(progressText(std::nullopt), m_progress);
    label->setObjectName(QStringLiteral("update.progress.text"));
    QFont f = label->font();
    f.setPointSize(9);
    label->setFont(f);
    m_progress->body()->addWidget(label);
    m_progress->present();
}

void UpdateDialogs::setProgress(std::optional<double> fraction)
{
    if (!m_progress)
        return;
    m_progress->findChild<ProgressLine *>(QStringLiteral("update.progress.bar"))->setFraction(fraction);
    m_progress->findChild<QLabel *>(QStringLiteral("update.progress.text"))->setText(progressText(fraction));
}

void UpdateDialogs::closeProgress()
{
    delete m_progress;
}

QString UpdateDialogs::progressText(std::optional<double> fraction)
{
    if (!fraction)
        return QStringLiteral("Downloading...");
    // A hair above the product keeps 0.29 from reading 28.
    return QStringLiteral("Downloading... %1%").arg(int(std::floor(*fraction * 100.0 + 1e-9)));
}

} // namespace quenli::ui::updates
