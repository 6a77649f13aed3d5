/*
 * Checks the short text that friendlyError gives the user for an exception. A table row names a
 * kind of exception and its message, make() turns the pair into an exception_ptr, and byGroup
 * compares the text that comes back. The rows pin down which exception type selects which rules,
 * which words in the message count, and which rule wins where two could match. Separate slots
 * cover the length cut and exceptions that make() does not build.
 */
#include "tst_friendly_error.h"

#include "core/errors.h"
#include "utils/friendly_error.h"

#include <QTest>

#include <stdexcept>

using namespace quenli::core;
using quenli::utils::friendlyError;

namespace {

// The pointer keeps the concrete type created here, so friendlyError can choose by type as well as
// by text. Status and code arguments are fixed per kind, so rows of one kind differ only in their
// message.
std::exception_ptr make(const QString &kind, const QString &message)
{
    if (kind == u"auth")
        return std::make_exception_ptr(AuthError(message, 400, QStringLiteral("invalid_grant")));
    if (kind == u"database")
        return std::make_exception_ptr(PostgrestError(message, QStringLiteral("42501")));
    if (kind == u"storage")
        return std::make_exception_ptr(StorageError(message, 400));
    if (kind == u"socket")
        return std::make_exception_ptr(NetworkError(NetworkError::Kind::Socket, message));
    if (kind == u"tls")
        return std::make_exception_ptr(NetworkError(NetworkError::Kind::Tls, message));
    if (kind == u"timeout")
        return std::make_exception_ptr(NetworkError(NetworkError::Kind::Timeout, message));
    if (kind == u"network")
        return std::make_exception_ptr(NetworkError(NetworkError::Kind::Other, message));
    // This type takes a raw body instead of a message, so the row's text is passed on as UTF-8
    // bytes.
    if (kind == u"function")
        return std::make_exception_ptr(FunctionError(500, message.toUtf8()));
    // Any kind not matched above ends here, "plain" as well as a misspelt one, so a new kind needs
    // its branch before this line.
    return std::make_exception_ptr(PlainError(message));
}

} // namespace

void TestFriendlyError::byGroup_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");
    const QString noNet = QStringLiteral("No internet connection. Please check your network.");
    const QString timedOut = QStringLiteral("Request timed out. Please try again.");

    QTest::newRow("auth: credentials") << "auth"
                                       << "Invalid login credentials"
                                       << "Incorrect username/email or password.";
    // The sentence form above and this code form must lead to the same answer.
    QTest::newRow("auth: code form") << "auth"
                                     << "invalid_credentials"
                                     << "Incorrect username/email or password.";
    QTest::newRow("auth: unconfirmed") << "auth"
                                       << "Email not confirmed"
                                       << "Please confirm your email before logging in.";
    QTest::newRow("auth: registered") << "auth"
                                      << "A user with this email address has already been registered"
                                      << "An account with this email already exists.";
    // The message names no cause, yet it is reported as a taken user name.
    QTest::newRow("auth: user name taken") << "auth"
                                           << "Database error saving new user"
                                           << "This username is already taken. Please choose another one.";
    QTest::newRow("auth: rate limit") << "auth"
                                      << "Email rate limit exceeded"
                                      << "Too many attempts. Please wait a moment and try again.";
    // Messages about the password reach the user unchanged, since they already say what to
    // correct.
    QTest::newRow("auth: password unchanged") << "auth"
                                              << "Password should be at least 6 characters."
                                              << "Password should be at least 6 characters.";
    // Both "Session expired" and "password" occur here. The text comes back unchanged, so the
    // password rule has to be tried before the session rule.
    QTest::newRow("auth: password before session") << "auth"
                                                   << "Session expired, password reset needed"
                                                   << "Session expired, password reset needed";
    QTest::newRow("auth: refresh token") << "auth"
                                         << "Invalid Refresh Token: refresh_token not found"
                                         << "Your session has expired. Please log in again.";
    // An auth message that matches no rule is shown as it is, unlike the database and storage
    // groups, which fall back to a general sentence.
    QTest::newRow("auth: other") << "auth"
                                 << "Signups not allowed"
                                 << "Signups not allowed";

    QTest::newRow("db: rls") << "database"
                             << "new row violates row-level security policy"
                             << "You don't have permission to do that.";
    // The short form counts too, without the words "row-level security".
    QTest::newRow("db: RLS in capitals") << "database"
                                         << "blocked by RLS"
                                         << "You don't have permission to do that.";
    QTest::newRow("db: duplicate") << "database"
                                   << "duplicate key value violates unique constraint \"x\""
                                   << "This already exists.";
    // This message and the next share "violates" and "constraint", so only the words between them
    // can tell a missing item from invalid input.
    QTest::newRow("db: foreign key") << "database"
                                     << "violates foreign key constraint"
                                     << "The item you're looking for no longer exists.";
    QTest::newRow("db: check") << "database"
                               << "violates check constraint \"len\""
                               << "Invalid input. Please check your entry and try again.";
    QTest::newRow("db: payload") << "database"
                                 << "Payload Too Large"
                                 << "That content is too large. Try a smaller file or shorter message.";
    // Database wording without a rule is withheld from the user: "syntax error" turns into the
    // general sentence.
    QTest::newRow("db: other") << "database"
                               << "syntax error"
                               << "Something went wrong. Please try again.";

    QTest::newRow("storage: not found") << "storage"
                                        << "Object not found"
                                        << "File not found. It may have been deleted.";
    // Holds the words of two rules; the size rule must be tried first, or the user would be told
    // that the file is missing.
    QTest::newRow("storage: size before not found") << "storage"
                                                    << "not found: size limit"
                                                    << "File is too large. Please choose a smaller file.";
    // The same message as in the first database row, but with an answer about uploading: the
    // exception type picks the group before the text is searched.
    QTest::newRow("storage: policy") << "storage"
                                     << "new row violates row-level security policy"
                                     << "You don't have permission to upload here.";
    QTest::newRow("storage: other") << "storage"
                                    << "Internal"
                                    << "File upload failed. Please try again.";

    // In this row and the next two the message has none of the words matched by text further down,
    // so the result can only come from the NetworkError kind.
    QTest::newRow("socket by kind") << "socket"
                                    << "Host unreachable" << noNet;
    QTest::newRow("tls by kind") << "tls"
                                 << "handshake failed" << noNet;
    QTest::newRow("timeout by kind") << "timeout"
                                     << "no answer" << timedOut;
    // Kind::Other says nothing about the cause, so the message decides. The next row shows that
    // the text rules also reach a PlainError.
    QTest::newRow("refused by text") << "network"
                                     << "Connection refused" << noNet;
    QTest::newRow("host lookup by text") << "plain"
                                         << "Failed host lookup: 'x'" << noNet;
    QTest::newRow("timed out by text") << "network"
                                       << "Operation timed out" << timedOut;
    QTest::newRow("user not found") << "plain"
                                    << "User not found"
                                    << "User not found. Check the username and try again.";
    QTest::newRow("self request") << "plain"
                                  << "Cannot send friend request to yourself"
                                  << "You can't add yourself as a friend.";
    QTest::newRow("already friends") << "plain"
                                     << "You are already friends"
                                     << "A friend request already exists.";
    // The general "already exists" rule comes before the voice rules, so even a LiveKit message
    // gets the friend request answer.
    QTest::newRow("track already exists before voice") << "plain"
                                                       << "LiveKit: track already exists"
                                                       << "A friend request already exists.";
    // Voice matching ignores case, for "livekit" as well as "Connect". Without the word connect,
    // as in the next row, the general voice error is given.
    QTest::newRow("voice connect") << "plain"
                                   << "livekit: could not Connect"
                                   << "Could not connect to voice. Please try again.";
    QTest::newRow("voice other") << "plain"
                                 << "LiveKit room closed"
                                 << "Voice error. Please reconnect.";
    // The message names both devices, and the microphone rule wins.
    QTest::newRow("microphone") << "plain"
                                << "Permission denied: Microphone and camera"
                                << "Microphone permission denied. Check your device settings.";
    // The word permission together with the device is enough; "denied" need not occur.
    QTest::newRow("camera") << "plain"
                            << "camera permission missing"
                            << "Camera permission denied. Check your device settings.";
    QTest::newRow("permission alone") << "plain"
                                      << "Permission denied"
                                      << "Permission denied. Check your device settings.";
    // Unlike the voice rules, this one compares case exactly, so the capitals let the message
    // through unchanged.
    QTest::newRow("case-sensitive text") << "plain"
                                         << "user NOT found"
                                         << "user NOT found";
    // Contains "not found" but not "User not found". The looser storage rule must not apply
    // outside StorageError, or finished texts like this one would be replaced.
    QTest::newRow("plain message back alone") << "plain"
                                              << "Invite not found. It may have been deleted."
                                              << "Invite not found. It may have been deleted.";
    // Nothing matches, so the text form of the exception is shown: its status and the "error"
    // value taken from the JSON body.
    QTest::newRow("function error text form") << "function"
                                              << "{\"error\":\"boom\"}"
                                              << "FunctionError: status 500, boom";
}

void TestFriendlyError::byGroup()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QFETCH(QString, expected);
    QCOMPARE(friendlyError(make(kind, message)), expected);
}

// The limit of 120 is inclusive: 120 characters pass untouched, while 121 are cut to 117 plus
// three dots, which makes 120 again.
void TestFriendlyError::lengthCut()
{
    const QString exact(120, QLatin1Char('a'));
    QCOMPARE(friendlyError(std::make_exception_ptr(PlainError(exact))), exact);

    const QString longer = exact + QLatin1Char('b');
    const QString cut = friendlyError(std::make_exception_ptr(PlainError(longer)));
    QCOMPARE(cut, QString(117, QLatin1Char('a')) + QStringLiteral("..."));
    QCOMPARE(cut.size(), 120);

    // A character outside the BMP straddling the cut is not split in half.
    const QString emoji = QString(116, QLatin1Char('a')) + QStringLiteral("😀") + QString(10, QLatin1Char('b'));
    // The text has 116 + 2 + 10 = 128 UTF-16 units. A cut after 117 would fall between the two
    // halves of the emoji, so the whole character goes and the result is 119 units long.
    QCOMPARE(friendlyError(std::make_exception_ptr(PlainError(emoji))),
        QString(116, QLatin1Char('a')) + QStringLiteral("..."));

    // Only a leading "Exception: " goes.
    QCOMPARE(friendlyError(std::make_exception_ptr(PlainError(QStringLiteral("Exception: x")))),
        QStringLiteral("Exception: x"));
}

void TestFriendlyError::foreignExceptions()
{
    // Standard exceptions go through the same text rules by way of their what() string.
    QCOMPARE(friendlyError(std::make_exception_ptr(std::runtime_error("socket: Connection refused"))),
        QStringLiteral("No internet connection. Please check your network."));
    QCOMPARE(friendlyError(std::make_exception_ptr(std::runtime_error("odd"))), QStringLiteral("odd"));
    // An int does not derive from std::exception and carries no text, so only the fixed fallback
    // is left.
    QCOMPARE(friendlyError(std::make_exception_ptr(42)), QStringLiteral("Unknown error"));
    // Rethrowing a null exception_ptr is undefined behaviour, so friendlyError has to deal with
    // null before it looks at the type.
    QCOMPARE(friendlyError(std::exception_ptr()), QStringLiteral("Unknown error"));
    const QString json
        = friendlyError(std::make_exception_ptr(JsonTypeError(QStringLiteral("id"), QStringLiteral("is missing"))));
    QCOMPARE(json, QStringLiteral("JsonTypeError: \"id\" is missing"));
}
