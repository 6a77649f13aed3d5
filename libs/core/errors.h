#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <exception>

namespace quenli::core {

/// Base of every failure the system raises. Each kind has a text form that
/// logs and `friendlyError` read; the stack is captured where it is thrown.
class QuenliError : public std::exception {
public:
    ~QuenliError() override = default;

    /// The one-line text form, e.g. "Exception: User not found".
    virtual QString textForm() const = 0;
    /// The message without any kind prefix.
    virtual QString message() const = 0;
    /// Frames captured at construction, innermost first.
    const QStringList &stackTrace() const { return m_stack; }

    const char *what() const noexcept override;

protected:
    QuenliError();

private:
    QStringList m_stack;
    mutable QByteArray m_what;
};

/// An authentication failure of the backend client (sign-in, refresh, user).
class AuthError : public QuenliError {
public:
    explicit AuthError(QString message, int status = 0, QString code = {});
    QString textForm() const override;
    QString message() const override { return m_message; }
    int status() const { return m_status; }
    QString code() const { return m_code; }
    /// A busy or failing service (429, 5xx): worth retrying, never a reason
    /// to end a session.
    bool isTransient() const;

private:
    QString m_message;
    int m_status;
    QString m_code;
};

/// An error answered by the REST interface: {"code","message","details","hint"}.
class PostgrestError : public QuenliError {
public:
    PostgrestError(QString message, QString code = {}, QString details = {}, QString hint = {}, int status = 0);
    QString textForm() const override;
    QString message() const override { return m_message; }
    QString code() const { return m_code; }
    QString details() const { return m_details; }
    QString hint() const { return m_hint; }
    int status() const { return m_status; }

private:
    QString m_message;
    QString m_code;
    QString m_details;
    QString m_hint;
    int m_status;
};

/// An error answered by object storage.
class StorageError : public QuenliError {
public:
    explicit StorageError(QString message, int status = 0, QString error = {});
    QString textForm() const override;
    QString message() const override { return m_message; }
    int status() const { return m_status; }
    QString error() const { return m_error; }

private:
    QString m_message;
    int m_status;
    QString m_error;
};

/// A backend function that answered with a status outside 2xx.
class FunctionError : public QuenliError {
public:
    FunctionError(int status, QByteArray body, QString reason = {});
    QString textForm() const override;
    QString message() const override;
    int status() const { return m_status; }
    const QByteArray &body() const { return m_body; }

private:
    int m_status;
    QByteArray m_body;
    QString m_reason;
};

/// A transport failure: no answer was received. Callers may retry; a stored
/// session must survive it.
class NetworkError : public QuenliError {
public:
    enum class Kind { Socket, Tls, Timeout, Other };
    NetworkError(Kind kind, QString message);
    QString textForm() const override;
    QString message() const override { return m_message; }
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
    QString m_message;
};

/// A failure raised by the system's own code; text form "Exception: " + message.
class PlainError : public QuenliError {
public:
    explicit PlainError(QString message);
    QString textForm() const override;
    QString message() const override { return m_message; }

private:
    QString m_message;
};

/// A JSON value missing or of the wrong kind where a reader needed it.
class JsonTypeError : public QuenliError {
public:
    JsonTypeError(QString key, QString problem);
    QString textForm() const override;
    QString message() const override;
    QString key() const { return m_key; }

private:
    QString m_key;
    QString m_problem;
};

/// The text form of any exception: a QuenliError's own, a std::exception's what(),
/// or "Unknown error" for anything else.
QString describeException(std::exception_ptr error);
/// The captured frames of a QuenliError, or empty.
QStringList stackTraceOf(std::exception_ptr error);

} // namespace quenli::core
