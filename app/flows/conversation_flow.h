#pragma once

#include "core/error_zone.h"
#include "flows/conversation_traits.h"
#include "flows/flow_context.h"
#include "flows/realtime_feeds.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

namespace quenli::flows {

/// Leaving and entering one kind of conversation (see ChannelTraits and
/// DirectTraits): the read mark of the one left, then for the one entered
/// its desktop notifications cleared, its messages and reactions loaded,
/// its feeds opened and its "new messages" line placed.
template <class Traits> class ConversationFlow final : public QObject {
public:
    ConversationFlow(FlowContext context, ConversationFeeds &feeds, QObject *parent = nullptr)
        : QObject(parent)
        , m_context(std::move(context))
        , m_feeds(feeds)
    {
    }

    /// The selection cell of this kind changed.
    void onSelectionChanged(const std::optional<QString> &previous, const std::optional<QString> &next)
    {
        if (previous && previous != next) {
            Traits::threshold(m_context.backend).set(std::nullopt);
            markRead(*previous);
        }
        if (next && next != previous)
            enter(*next);
    }

    /// Enters the selected conversation when its entering steps have not run
    /// (a cell that already held a restored value told nobody).
    void enterSelected()
    {
        const std::optional<QString> selected = Traits::selected(m_context.backend).read();
        if (selected && m_entered != selected)
            onSelectionChanged(std::nullopt, selected);
    }

    void markRead(const QString &key)
    {
        const auto own = m_context.ownId();
        if (!own)
            return;
        core::detach(m_context.zone, Traits::storeRead(m_context.backend, *own, key));
        Traits::unread(m_context.backend).get().markRead(key);
    }

    void markSelectedRead()
    {
        if (const auto selected = Traits::selected(m_context.backend).read())
            markRead(*selected);
    }

private:
    void enter(const QString &key)
    {
        m_entered = key;
        Traits::setActive(m_context, key);
        const auto own = m_context.ownId();
        if (Traits::kNeedsOwnUser && !own)
            return;
        if (Traits::hasMessages(m_context, key)) {
            m_context.backend.messages().reactionsProvider.get().clear();
            core::detach(m_context.zone, load(own.value_or(QString()), key));
            Traits::openFeeds(m_context, m_feeds, own.value_or(QString()), key);
        }
        if (own)
            core::detach(m_context.zone, openRead(*own, key));
    }

    [[nodiscard]] QCoro::Task<> load(QString ownId, QString key)
    {
        QPointer<ConversationFlow> guard(this);
        auto &backend = m_context.backend;
        const bool current = co_await Traits::load(backend, ownId, key);
        if (!guard || !current)
            co_return;
        QSet<QString> authors;
        QStringList ids;
        for (const auto &message : Traits::loaded(backend)) {
            authors.insert(Traits::authorOf(message));
            ids.append(message.id);
        }
        core::detach(m_context.zone, backend.auth().userCacheProvider.get().fetchMany(authors));
        core::detach(m_context.zone, backend.messages().reactionsProvider.get().loadForMessages(ids));
    }

    [[nodiscard]] QCoro::Task<> openRead(QString ownId, QString key)
    {
        QPointer<ConversationFlow> guard(this);
        auto &backend = m_context.backend;
        auto &threshold = Traits::threshold(backend);
        auto &unread = Traits::unread(backend);
        if (unread.read().contains(key)) {
            // The dot goes at once; the backend's last-read time must be read
            // before the new mark replaces it.
            unread.get().markRead(key);
            std::optional<core::UtcTime> lastRead;
            std::exception_ptr failure;
            try {
                auto task = Traits::lastRead(backend, ownId, key);
                lastRead = co_await task;
            } catch (...) {
                failure = std::current_exception();
            }
            if (!guard)
                co_return;
            if (failure)
                m_context.zone.report(failure);
            if (lastRead && Traits::selected(backend).read() == key)
                threshold.set(lastRead);
        } else {
            threshold.set(std::nullopt);
        }
        markRead(key);
    }

    FlowContext m_context;
    ConversationFeeds &m_feeds;
    /// The conversation whose entering steps ran last.
    std::optional<QString> m_entered;
};

using ChannelFlow = ConversationFlow<ChannelTraits>;
using DirectFlow = ConversationFlow<DirectTraits>;

} // namespace quenli::flows
