/*
 * Stacks floating cards and modals over a page and delivers each modal's outcome to its awaiter.
 * OverlayLayer::open() creates a Modal that covers the page, places its content and takes the
 * focus. Both finish() and close() lead to end(), which records the outcome, hides the modal and
 * deletes it later. The outcome sits in a shared ModalOutcome, so result() can read it after the
 * modal is gone. The layer holds its widgets by QPointer and drops dead ones when it restacks.
 */
#include "ui/kit/overlay_layer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoroSignal>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace quenli::ui::kit {

void detail::ModalOutcome::give(std::optional<QVariant> result)
{
    // The first outcome wins: the destructor of a modal that finished with a value calls this
    // again with none, and that call changes nothing.
    if (done)
        return;
    done = true;
    value = std::move(result);
    // Later, not inside the modal's end: its awaiter may open the next one.
    QMetaObject::invokeMethod(this, &ModalOutcome::ready, Qt::QueuedConnection);
}

Modal::Modal(QWidget *page, QWidget *content, ModalOptions options)
    : QWidget(page)
    , m_content(content)
    , m_options(std::move(options))
    , m_outcome(std::make_shared<detail::ModalOutcome>())
    , m_focusBefore(QApplication::focusWidget())
{
    // The previous focus widget was noted in the initialiser list, before setFocus() below takes
    // the focus, so that end() can give it back.
    setObjectName(m_options.name);
    setFocusPolicy(Qt::StrongFocus);
    m_content->setParent(this);
    // Content that grows (an error line appearing) is placed again at its new size.
    m_content->installEventFilter(this);
    page->installEventFilter(this);
    place();
    show();
    raise();
    setFocus();
}

Modal::~Modal()
{
    // Wakes an awaiter with no value when the page is deleted with the modal still open.
    m_outcome->give(std::nullopt);
}

void Modal::finish(QVariant value)
{
    end(std::move(value));
}

void Modal::close()
{
    end(std::nullopt);
}

void Modal::end(std::optional<QVariant> value)
{
    if (m_outcome->done)
        return;
    m_outcome->give(std::move(value));
    hide();
    // After hide(), since Qt moves the focus on by itself when the widget holding it is hidden.
    if (m_focusBefore)
        m_focusBefore->setFocus();
    deleteLater();
}

QCoro::Task<std::optional<QVariant>> Modal::result()
{
    // The coroutine keeps its own share, because the modal may be deleted before it resumes;
    // nothing after the await may use a member of the modal.
    const std::shared_ptr<detail::ModalOutcome> outcome = m_outcome;
    if (!outcome->done)
        co_await qCoro(outcome.get(), &detail::ModalOutcome::ready);
    co_return outcome->value;
}

void Modal::place()
{
    setGeometry(parentWidget()->rect());
    if (m_options.place) {
        m_content->setGeometry(m_options.place(size()));
        return;
    }
    // A fixed or minimum width outweighs the hint, or the box would sit off centre.
    const QSize hint = m_content->sizeHint().expandedTo(m_content->minimumSize()).boundedTo(size());
    // On a page 800 wide, a hint of 300 and a minimum of 400 give a width of 400 and a left edge
    // of 200. The hint alone would give 250, and the box would then reach from 250 to 650. Content
    // larger than the page is cut to the page's size.
    m_content->setGeometry(QRect(QPoint((width() - hint.width()) / 2, (height() - hint.height()) / 2), hint));
}

bool Modal::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == parentWidget() && event->type() == QEvent::Resize)
        || (watched == m_content && event->type() == QEvent::LayoutRequest))
        place();
    return QWidget::eventFilter(watched, event);
}

void Modal::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && m_options.closeOnEscape) {
        dismiss();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier)
        pressDefault();
    // Nothing below the barrier hears a key.
    event->accept();
}

void Modal::pressDefault()
{
    auto usable = [this](const QAbstractButton *button) {
        // The ancestor check matters for the focused button, which could belong to the page
        // outside this modal.
        return button && button->isEnabled() && button->isVisibleTo(this) && isAncestorOf(button);
    };
    auto *focused = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
    if (usable(focused)) {
        focused->click();
        return;
    }
    const QList<QAbstractButton *> buttons = m_content->findChildren<QAbstractButton *>();
    for (QAbstractButton *button : buttons) {
        if (button->property(kDefaultActionProperty).toBool() && usable(button)) {
            button->click();
            return;
        }
    }
}

// Qt passes Tab from a control up through its parents, so it arrives here from anywhere in the
// content. Returning true even with nothing to focus stops it from going on to the page.
bool Modal::focusNextPrevChild(bool next)
{
    QList<QWidget *> chain;
    const QList<QWidget *> inside = m_content->findChildren<QWidget *>();
    for (QWidget *w : inside) {
        // A widget with a focus proxy hands the focus on, so indexOf() below would not find it as
        // the current one.
        if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && w->isEnabled() && w->isVisibleTo(this))
            chain.append(w);
    }
    if (chain.isEmpty())
        return true;
    // Reading order: rows from the top (controls whose middles lie within
    // the first one's height share its row), each from the left.
    auto box = [this](const QWidget *w) { return QRect(w->mapTo(this, QPoint(0, 0)), w->size()); };
    std::stable_sort(chain.begin(), chain.end(),
        [&box](const QWidget *a, const QWidget *b) { return box(a).center().y() < box(b).center().y(); });
    // The sort by middles makes each row one unbroken run. With a first control at y 10 and 30
    // high, the row's bottom is 39: a middle at 35 joins it, one at 50 starts the next row.
    for (qsizetype first = 0; first < chain.size();) {
        const QRect row = box(chain.at(first));
        qsizetype end = first + 1;
        while (end < chain.size() && box(chain.at(end)).center().y() <= row.bottom())
            ++end;
        std::stable_sort(chain.begin() + first, chain.begin() + end,
            [&box](const QWidget *a, const QWidget *b) { return box(a).x() < box(b).x(); });
        first = end;
    }
    const qsizetype at = chain.indexOf(QApplication::focusWidget());
    qsizetype to = 0;
    // Backwards adds size - 1 instead of subtracting 1, so the index never goes negative: of three
    // controls, 0 goes to (0 + 2) % 3 = 2.
    if (at < 0)
        to = next ? 0 : chain.size() - 1;
    else
        to = (at + (next ? 1 : chain.size() - 1)) % chain.size();
    chain.at(to)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void Modal::mousePressEvent(QMouseEvent *event)
{
    // A press that the content ignores comes up to this widget too, so the position decides
    // whether it was on the barrier.
    if (m_options.closeOnBarrierClick && !m_content->geometry().contains(event->position().toPoint()))
        dismiss();
}

void Modal::dismiss()
{
    if (m_options.dismissRequested)
        m_options.dismissRequested();
    else
        close();
}

void Modal::paintEvent(QPaintEvent *)
{
    if (m_options.barrier.alpha() == 0)
        return;
    QPainter p(this);
    p.fillRect(rect(), m_options.barrier);
}

// The barrier looks the same with or without focus: the default repaint
// on a focus change would repaint the whole window under it.
void Modal::focusInEvent(QFocusEvent *)
{
}

void Modal::focusOutEvent(QFocusEvent *)
{
}

OverlayLayer::OverlayLayer(QWidget *page)
    : QObject(page)
    , m_page(page)
{
    page->installEventFilter(this);
}

void OverlayLayer::addFloating(QWidget *card)
{
    if (card->parentWidget() != m_page)
        card->setParent(m_page);
    m_floating.append(card);
    raiseAll();
}

Modal *OverlayLayer::open(QWidget *content, ModalOptions options)
{
    auto *modal = new Modal(m_page, content, std::move(options));
    // Constructing the modal already sent the page a ChildAdded event, before the list held it;
    // the restack below includes it as the topmost.
    m_modals.append(modal);
    raiseAll();
    return modal;
}

QList<Modal *> OverlayLayer::modals() const
{
    QList<Modal *> open;
    for (const QPointer<Modal> &modal : m_modals) {
        // An ended modal is hidden but exists until its deferred deletion, so the pointer alone
        // does not tell that it is open. While the page is hidden, none count as open.
        if (modal && modal->isVisible())
            open.append(modal);
    }
    return open;
}

Modal *OverlayLayer::top() const
{
    const QList<Modal *> open = modals();
    return open.isEmpty() ? nullptr : open.last();
}

void OverlayLayer::raiseAll()
{
    m_floating.removeIf([](const QPointer<QWidget> &card) { return card.isNull(); });
    m_modals.removeIf([](const QPointer<Modal> &modal) { return modal.isNull(); });
    // Keeps a ChildAdded event during the raises from calling this again, which would trim the
    // lists being walked. The last one raised ends on top, so cards go first and the newest modal
    // last.
    m_raising = true;
    for (const QPointer<QWidget> &card : std::as_const(m_floating))
        card->raise();
    for (const QPointer<Modal> &modal : std::as_const(m_modals))
        modal->raise();
    m_raising = false;
}

bool OverlayLayer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_page && event->type() == QEvent::ChildAdded && !m_raising) {
        auto *child = static_cast<QChildEvent *>(event)->child();
        // The child may still be under construction here, so it is asked only whether it is a
        // widget.
        if (child->isWidgetType())
            raiseAll();
    }
    return QObject::eventFilter(watched, event);
}

OverlayLayer *overlayLayerFor(QWidget *inside)
{
    for (QWidget *w = inside; w; w = w->parentWidget()) {
        // Direct children only, so that a layer belonging to a page nested deeper is not taken for
        // this widget's own.
        if (auto *layer = w->findChild<OverlayLayer *>(QString(), Qt::FindDirectChildrenOnly))
            return layer;
    }
    return nullptr;
}

} // namespace quenli::ui::kit
