#pragma once

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace quenli::ui::kit {

namespace detail {
/// Told once when a modal ends; outlives the modal so an await never dangles.
class ModalOutcome final : public QObject {
    Q_OBJECT
public:
    std::optional<QVariant> value;
    bool done = false;
    void give(std::optional<QVariant> result);

signals:
    void ready();
};
} // namespace detail

/// The property that marks a button inside a modal as its primary action.
inline constexpr char kDefaultActionProperty[] = "dialogDefault";

/// How a modal stands on its page.
struct ModalOptions {
    QString name;
    /// The content's box for a page size; centred at its size hint when empty.
    std::function<QRect(QSize page)> place;
    /// The barrier's colour (transparent for a pop-out).
    QColor barrier = QColor(0, 0, 0, 138);
    bool closeOnEscape = true;
    bool closeOnBarrierClick = true;
    /// When set, Escape and a click on the barrier call it instead of ending
    /// the modal: content that must finish work first ends it itself.
    std::function<void()> dismissRequested {};
};

/// One dialog, pop-out or sheet on the overlay layer: a barrier over the
/// whole page that takes every click and key beside its content. It ends
/// once, with `finish(value)` or, by Escape, a click on the barrier (unless
/// the options' `dismissRequested` takes them), `close` or the page going,
/// with no value; then it deletes itself. The keyboard stays inside it:
/// Tab and Shift+Tab go round its controls in reading order, and Enter that
/// no control takes presses the focused button, else the enabled button
/// marked with `kDefaultActionProperty`.
class Modal final : public QWidget {
    Q_OBJECT
public:
    Modal(QWidget *page, QWidget *content, ModalOptions options);
    ~Modal() override;

    QWidget *content() const { return m_content; }
    void finish(QVariant value);
    void close();
    /// The value it ended with; resumes in the event-loop turn after the end.
    [[nodiscard]] QCoro::Task<std::optional<QVariant>> result();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void end(std::optional<QVariant> value);
    void dismiss();
    void place();
    void pressDefault();

    QWidget *m_content;
    ModalOptions m_options;
    std::shared_ptr<detail::ModalOutcome> m_outcome;
    QPointer<QWidget> m_focusBefore;
};

/// The one in-window layer over a page: floating cards (banners, the call
/// card) above the page's own widgets and, above them, the stack of modals,
/// the newest on top. Widgets the page adds later stay below.
class OverlayLayer final : public QObject {
    Q_OBJECT
public:
    explicit OverlayLayer(QWidget *page);

    QWidget *page() const { return m_page; }
    /// Keeps `card` (a child of the page) above the page's widgets.
    void addFloating(QWidget *card);
    /// Opens `content` in a new modal on top of any others.
    Modal *open(QWidget *content, ModalOptions options);
    /// Opens `content` and waits for its end: the value given to `finish`
    /// as a `T`, or nothing.
    template <class T> QCoro::Task<std::optional<T>> ask(QWidget *content, ModalOptions options)
    {
        QPointer<Modal> modal = open(content, std::move(options));
        const std::optional<QVariant> value = co_await modal->result();
        if (!value || !value->canConvert<T>())
            co_return std::nullopt;
        co_return value->value<T>();
    }
    /// The open modals, the bottom one first.
    QList<Modal *> modals() const;
    Modal *top() const;
    /// Restacks the layer over the page (after the page raised its own widgets).
    void raiseAll();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_page;
    QList<QPointer<QWidget>> m_floating;
    QList<QPointer<Modal>> m_modals;
    bool m_raising = false;
};

/// The layer of the nearest page above `inside` (or of `inside` itself), or none.
OverlayLayer *overlayLayerFor(QWidget *inside);

} // namespace quenli::ui::kit
