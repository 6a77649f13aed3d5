/*
 * Splits message text into styled pieces in a single pass and opens the links found in it.
 * parseMarkup hands the text to a short-lived MarkupBuilder, which goes line by line: the line's
 * prefix picks heading, bullet or plain treatment, and the inline pattern then cuts the rest into
 * pieces. The pieces are collected in m_pieces in reading order. Link addresses are checked only
 * when openMarkupLink is called, not while parsing.
 */
#include "utils/markup.h"

#include "platform/host_contract.h"

#include <QRegularExpression>
#include <QUrl>

namespace quenli::utils {
namespace {

const QRegularExpression &inlinePattern()
{
    // \w is spelled out as ASCII; \s (links end at any white space) is Unicode.
    static const QRegularExpression pattern(
        QStringLiteral("(`[^`]+`)|(\\*\\*[^*]+\\*\\*)|(\\*[^*]+\\*)|(~~[^~]+~~)|(https?://[^\\s]+)|(@[A-Za-z0-9_-]+)"),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// The inline pattern's capture groups.
enum Capture { Code = 1, Bold, Italic, Strike, Link, Mention };

// Most chat lines are plain prose: only a line with one of these characters
// (":" for the "://" of a link) can match the inline pattern.
bool mayHoldMarkup(QStringView line)
{
    // A cheap filter ahead of the regular expression. A new alternative in the inline pattern
    // needs one of its characters listed here, or lines holding only that markup would be shown as
    // plain text.
    for (QChar c : line) {
        switch (c.unicode()) {
        case u'`':
        case u'*':
        case u'~':
        case u'@':
        case u':':
            return true;
        default:
            break;
        }
    }
    return false;
}

// Meant for one build call: the result is moved out of m_pieces at the end. It keeps a reference
// to the user map, which must outlive it.
class MarkupBuilder {
public:
    MarkupBuilder(const QHash<QString, models::User> &users, double fontSize)
        : m_users(users)
    {
        m_base.color = MarkupColor::OnSurface;
        m_base.fontSize = fontSize;
    }

    QList<MarkupPiece> build(const QString &text)
    {
        const QList<QStringView> lines = QStringView(text).split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // The split drops the line breaks, so each is put back as its own run between two
            // lines; an empty line adds nothing but its break.
            if (i > 0)
                m_pieces.append(MarkupPiece { MarkupPiece::Kind::Run, QStringLiteral("\n"), MarkupStyle(), {}, {} });
            line(lines[i]);
        }
        return std::move(m_pieces);
    }

private:
    void line(QStringView line)
    {
        if (line.startsWith(u"## ")) {
            heading(line.mid(3), 18);
        } else if (line.startsWith(u"# ")) {
            heading(line.mid(2), 22);
        } else if (line.startsWith(u"- ")) {
            run(QStringLiteral("  \u2022 "), m_base);
            inlines(line.mid(2));
        } else {
            inlines(line);
        }
    }

    // Heading text skips the inline pattern, so asterisks or mentions in it appear as typed. The
    // size is fixed and does not follow the font size of the message.
    void heading(QStringView text, double size)
    {
        MarkupStyle style = m_base;
        style.fontSize = size;
        style.weight = 700;
        run(text.toString(), style);
    }

    void inlines(QStringView line)
    {
        if (line.isEmpty())
            return;
        if (!mayHoldMarkup(line)) {
            plain(line);
            return;
        }
        qsizetype cursor = 0;
        auto matches = inlinePattern().globalMatch(line);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            // The text between two matches goes out first, which keeps the pieces in order. In "hi
            // **you**!" the match spans 3 to 10: "hi " is plain, "you" is bold, and the rest from
            // 10 is "!".
            plain(line.mid(cursor, match.capturedStart() - cursor));
            marked(match);
            cursor = match.capturedEnd();
        }
        plain(line.mid(cursor));
    }

    void plain(QStringView text)
    {
        if (!text.isEmpty())
            run(text.toString(), m_base);
    }

    void marked(const QRegularExpressionMatch &match)
    {
        const QStringView all = match.capturedView();
        MarkupStyle style = m_base;
        if (match.hasCaptured(Code)) {
            style.monospace = true;
            style.background = MarkupColor::Muted;
            style.backgroundOpacity = 0.15;
            // Drops one delimiter at each end; bold and struck text drop two, hence the 4 there.
            // The pattern requires at least one character between them, so the result is not
            // empty.
            run(all.mid(1, all.size() - 2).toString(), style);
        } else if (match.hasCaptured(Bold)) {
            style.weight = 700;
            run(all.mid(2, all.size() - 4).toString(), style);
        } else if (match.hasCaptured(Italic)) {
            style.italic = true;
            run(all.mid(1, all.size() - 2).toString(), style);
        } else if (match.hasCaptured(Strike)) {
            style.lineThrough = true;
            run(all.mid(2, all.size() - 4).toString(), style);
        } else if (match.hasCaptured(Link)) {
            style.color = MarkupColor::Accent;
            style.underline = true;
            const QString address = all.toString();
            m_pieces.append(MarkupPiece { MarkupPiece::Kind::Run, address, style, address, {} });
        } else {
            mentionOf(all);
        }
    }

    void mentionOf(QStringView matched)
    {
        MarkupStyle style = m_base;
        style.color = MarkupColor::Accent;
        style.weight = 600;
        style.background = MarkupColor::Accent;
        style.backgroundOpacity = 0.1;
        const QString name = matched.mid(1).toString();
        // Tested before the lookup, so a map entry with this name does not turn it into a
        // clickable mention.
        if (name == u"everyone") {
            run(matched.toString(), style); // highlighted, but nobody to open
            return;
        }
        const auto user = m_users.constFind(name);
        if (user == m_users.constEnd()) {
            // An unknown name stays in the text as typed, with its "@" and without highlight.
            run(matched.toString(), m_base);
            return;
        }
        m_pieces.append(MarkupPiece { MarkupPiece::Kind::InlineMention, matched.toString(), style, {},
            MarkupMention { user->id, user->displayName } });
    }

    void run(QString text, const MarkupStyle &style)
    {
        m_pieces.append(MarkupPiece { MarkupPiece::Kind::Run, std::move(text), style, {}, {} });
    }

    const QHash<QString, models::User> &m_users;
    MarkupStyle m_base;
    QList<MarkupPiece> m_pieces;
};

} // namespace

QList<MarkupPiece> parseMarkup(
    const QString &text, const QHash<QString, models::User> &usersByUsername, double fontSize)
{
    if (text.isEmpty())
        return {};
    return MarkupBuilder(usersByUsername, fontSize).build(text);
}

bool openMarkupLink(const QString &link, platform::UrlLauncher &launcher)
{
    const QUrl url(link, QUrl::TolerantMode);
    const QString scheme = url.scheme();
    // The inline pattern accepts any non-space characters after "://", so a piece marked as a link
    // can still fail here, for example for want of a host.
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty())
        return false;
    return launcher.openUrl(url);
}

} // namespace quenli::utils
