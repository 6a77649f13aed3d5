/*
 * Lets the user pick one candidate and type a confirmation word, then finishes the dialog with
 * that candidate's user id. Typing in the search field clears the choice and rebuilds the
 * suggestion panel; clicking a row sets the choice and closes the panel. Both paths end in
 * `refreshTransfer`, which derives the tick and the button's state from `m_selected` and the
 * confirmation text, so it must run after either changes. The panel is a child of the window
 * rather than of the dialog, so each way out has to remove it.
 */
#include "ui/server_settings/transfer_ownership_dialog.h"

#include "config/theme_manager.h"
#include "ui/kit/adaptive_dialog.h"
#include "ui/kit/dialog_button.h"
#include "ui/kit/popup_placement.h"
#include "ui/kit/raised_card.h"
#include "ui/kit/text_field.h"
#include "ui/kit/text_styles.h"
#include "ui/server_settings/transfer_models.h"
#include "ui/server_settings/user_row_names.h"

#include <QAbstractButton>
#include <QAction>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quenli::ui::server_settings {

namespace {

constexpr QRgb kChosenColor = 0xFF4CAF50;

QIcon chosenIcon()
{
    // 36 device pixels at ratio 2 make an 18 × 18 drawing area; the coordinates below are in those
    // units.
    QPixmap pixmap(36, 36);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(kChosenColor));
    p.drawEllipse(QRectF(1.5, 1.5, 15, 15));
    QPainterPath tick;
    tick.moveTo(5.5, 9);
    tick.lineTo(8, 11.5);
    tick.lineTo(12.5, 6.5);
    // The disc was filled without a pen; the tick is the reverse, stroked without a brush, so its
    // open path is not filled.
    p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
    return QIcon(pixmap);
}

/// One suggestion: the name over "@username".
class SuggestionRow final : public QAbstractButton {
public:
    SuggestionRow(config::ThemeManager &theme, const QJsonObject &candidate, QWidget *parent)
        : QAbstractButton(parent)
        , m_theme(theme)
    {
        const QJsonObject user = candidate.value(QLatin1String("users")).toObject();
        m_name = shownNameOf(user, QStringLiteral("Unknown"));
        m_handle = QStringLiteral("@") + user.value(QLatin1String("username")).toString();
        setObjectName(
            QStringLiteral("transferOwnership.suggestion.") + candidate.value(QLatin1String("user_id")).toString());
        setCursor(Qt::PointingHandCursor);
        // Repaints the row when the pointer enters or leaves, which the `underMouse` test in
        // `paintEvent` relies on.
        setAttribute(Qt::WA_Hover);
        // Has to equal the row height `suggestionBoxFor` counts with, or the panel's height would
        // not fit its rows.
        setFixedHeight(56);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const config::Theme &theme = m_theme.current();
        QPainter p(this);
        if (underMouse())
            p.fillRect(rect(), config::withOpacity(theme.extension.mutedForeground, 0.08));
        QFont f = font();
        f.setPixelSize(13);
        p.setFont(f);
        p.setPen(kit::textColor(kit::TextColor::Normal, theme));
        // 16 pixels are kept free on both sides; longer names end in an ellipsis.
        const int width = this->width() - 32;
        p.drawText(QRect(16, 9, width, 20), Qt::AlignLeft | Qt::AlignVCenter,
            p.fontMetrics().elidedText(m_name, Qt::ElideRight, width));
        // The font is set before the handle is elided, since the painter's metrics follow its
        // current font.
        f.setPixelSize(11);
        p.setFont(f);
        p.setPen(theme.extension.mutedForeground);
        p.drawText(QRect(16, 29, width, 18), Qt::AlignLeft | Qt::AlignVCenter,
            p.fontMetrics().elidedText(m_handle, Qt::ElideRight, width));
    }

private:
    config::ThemeManager &m_theme;
    QString m_name;
    QString m_handle;
};

} // namespace

TransferOwnershipDialog::TransferOwnershipDialog(
    config::ThemeManager &theme, QList<QJsonObject> candidates, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_candidates(std::move(candidates))
{
    setObjectName(QStringLiteral("transferOwnership"));
    auto *body = new QWidget;
    body->setFixedWidth(360);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto *warning = new kit::TextLabel(theme, kit::TextRole::Subtitle, QStringLiteral("This cannot be undone."), body);
    warning->setObjectName(QStringLiteral("transferOwnership.warning"));
    warning->setStrong(true);
    QPalette red = warning->palette();
    red.setColor(QPalette::WindowText, QColor(kit::kDangerButtonColor));
    warning->setPalette(red);
    column->addWidget(warning);
    m_search = new kit::TextField(theme, QStringLiteral("New owner (username or display name)"), body);
    m_search->setObjectName(QStringLiteral("transferOwnership.search"));
    column->addWidget(m_search);
    m_confirm = new kit::TextField(theme, QStringLiteral("Type TRANSFER to confirm"), body);
    m_confirm->setObjectName(QStringLiteral("transferOwnership.confirm"));
    column->addWidget(m_confirm);
    // Made once and owned by the dialog; `refreshTransfer` only attaches it to the search field or
    // takes it off.
    m_check = new QAction(chosenIcon(), QString(), this);
    m_check->setObjectName(QStringLiteral("transferOwnership.chosen"));

    auto *cancel = new kit::DialogButton(theme, QStringLiteral("Cancel"), kit::DialogButton::Style::Text);
    cancel->setObjectName(QStringLiteral("transferOwnership.cancel"));
    m_transfer = new kit::DialogButton(theme, QStringLiteral("Transfer"), kit::DialogButton::Style::Danger);
    m_transfer->setObjectName(QStringLiteral("transferOwnership.transfer"));
    m_transfer->setDefault(true);
    auto *frame = new kit::AdaptiveDialogContent(
        theme, QStringLiteral("Transfer Ownership"), body, { cancel, m_transfer }, false, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);

    // `textEdited` leaves out text set by code, so `choose` can fill the field without losing its
    // choice. The confirmation uses `textChanged`, so text set by code counts there too.
    connect(m_search, &QLineEdit::textEdited, this, &TransferOwnershipDialog::search);
    connect(m_confirm, &QLineEdit::textChanged, this, &TransferOwnershipDialog::refreshTransfer);
    connect(cancel, &QAbstractButton::clicked, this, [this] {
        removeSuggestions();
        kit::dismissDialog(this);
    });
    connect(m_transfer, &QAbstractButton::clicked, this, [this] {
        // Checked again at the click, so `m_selected` is known to hold a row before it is read
        // below.
        if (!m_selected || !transferConfirmed(true, m_confirm->text()))
            return;
        removeSuggestions();
        kit::finishDialog(this, m_selected->value(QLatin1String("user_id")).toString());
    });
    // Nothing is chosen yet, so this starts the button disabled.
    refreshTransfer();
}

TransferOwnershipDialog::~TransferOwnershipDialog()
{
    // Covers the dialog being destroyed without either button; after a button's own removal this
    // does nothing.
    removeSuggestions();
}

void TransferOwnershipDialog::search(const QString &text)
{
    // Any edit, even one back to the same name, drops the choice.
    m_selected.reset();
    refreshTransfer();
    showSuggestions(transferMatches(m_candidates, text));
}

void TransferOwnershipDialog::choose(const QJsonObject &candidate)
{
    // Copied first: `candidate` may be the copy held by the clicked row's connection, which goes
    // with the panel. Nothing reads it after `removeSuggestions`.
    m_selected = candidate;
    const QJsonObject user = candidate.value(QLatin1String("users")).toObject();
    // Written without searching again (textEdited fires for typing only).
    m_search->setText(shownNameOf(user, QString()));
    removeSuggestions();
    refreshTransfer();
}

void TransferOwnershipDialog::showSuggestions(const QList<QJsonObject> &matches)
{
    // Before the early returns, so an edit that matches nobody also closes the old panel.
    removeSuggestions();
    QWidget *window = this->window();
    if (matches.isEmpty() || !m_search->isVisible() || !window)
        return;
    // In window coordinates, because the panel is placed as a child of the window.
    const QRect field(m_search->mapTo(window, QPoint(0, 0)), m_search->size());
    const std::optional<QRect> box = suggestionBoxFor(field, window->height(), matches.size());
    if (!box)
        return;
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (const QJsonObject &candidate : matches) {
        auto *row = new SuggestionRow(m_theme, candidate, list);
        // The row is captured by value, as `matches` is gone by the time of a click.
        connect(row, &QAbstractButton::clicked, this, [this, candidate] { choose(candidate); });
        rows->addWidget(row);
    }
    // Takes up spare height so the fixed-height rows stay together at the top.
    rows->addStretch(1);
    // As a child of the window the panel is not clipped to the dialog's bounds and can reach below
    // them.
    auto *panel = new kit::RaisedCard(m_theme, 4, true, window);
    panel->setObjectName(QStringLiteral("transferOwnership.suggestions"));
    auto *scroll = new QScrollArea(panel);
    scroll->setFrameShape(QFrame::NoFrame);
    // The field keeps the keyboard while its drop-down is open.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Four rows need exactly 224 pixels and fit the tallest box without a bar; five need 280 and
    // scroll. In a low window fewer rows can already need it.
    scroll->setVerticalScrollBarPolicy(
        matches.size() * 56 > box->height() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(list);
    // Must follow `setWidget`, which switches the list's background fill on; otherwise it would
    // cover the card.
    list->setAutoFillBackground(false);
    auto *frame = new QVBoxLayout(panel);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(scroll);
    panel->setGeometry(*box);
    panel->show();
    // Puts the panel above its siblings in the window, the dialog's page among them.
    panel->raise();
    m_suggestions = panel;
}

void TransferOwnershipDialog::removeSuggestions()
{
    if (!m_suggestions)
        return;
    // A row's own click can land here: the panel goes once it returned.
    kit::removeFloating(m_suggestions);
    // Cleared at once, though the panel may still exist for a moment, so a second call does
    // nothing and a new panel can take its place.
    m_suggestions = nullptr;
}

void TransferOwnershipDialog::refreshTransfer()
{
    if (m_selected)
        m_search->addAction(m_check, QLineEdit::TrailingPosition);
    else
        m_search->removeAction(m_check);
    // `choose` and `search` change the first condition, typing in the confirmation field the
    // second; both must hold.
    m_transfer->setEnabled(transferConfirmed(m_selected.has_value(), m_confirm->text()));
}

QCoro::Task<std::optional<QString>> showTransferOwnershipDialog(
    kit::OverlayLayer &layer, config::ThemeManager &theme, QList<QJsonObject> candidates)
{
    auto *dialog = new TransferOwnershipDialog(theme, std::move(candidates));
    // The result type has to match what the Transfer button passes to `finishDialog`, a `QString`
    // user id.
    return kit::showAdaptiveQuenliDialog<QString>(layer, dialog, QStringLiteral("transferOwnership.modal"));
}

} // namespace quenli::ui::server_settings
