#pragma once

#include <QString>

#include <optional>
#include <utility>

// The outcome of an operation that can fail: a value, or a code with a message
// for the log or the user. New code returns this instead of bool + out-text,
// optionals that can't say why, or "empty means failure".
//
//   Result<QVariantMap> r = readSomething();
//   if (!r) { qCWarning(...) << r.message(); return r.code(); }
//   use(*r);
//
// Codes are the caller's vocabulary (the service codes of the reply reader, an
// errno, or kFailed when nothing finer is known).
template <typename T> class [[nodiscard]] Result
{
public:
    static constexpr int kFailed = -1;

    static Result success(T value) { return Result(std::move(value)); }
    static Result failure(int code, QString message) { return Result(code, std::move(message)); }
    static Result failure(QString message) { return Result(kFailed, std::move(message)); }

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }

    const T &value() const & { return *m_value; }
    T &value() & { return *m_value; }
    T &&value() && { return std::move(*m_value); }
    T valueOr(T fallback) const { return m_value ? *m_value : std::move(fallback); }
    const T &operator*() const & { return *m_value; }
    T &operator*() & { return *m_value; }
    const T *operator->() const { return &*m_value; }
    T *operator->() { return &*m_value; }

    // 0 on success.
    int code() const { return m_code; }
    const QString &message() const { return m_message; }

private:
    explicit Result(T value) : m_value(std::move(value)) {}
    Result(int code, QString message) : m_code(code == 0 ? kFailed : code), m_message(std::move(message)) {}

    std::optional<T> m_value;
    int m_code = 0;
    QString m_message;
};

// A result with no value: success, or a code with a message.
template <> class [[nodiscard]] Result<void>
{
public:
    static constexpr int kFailed = -1;

    static Result success() { return Result(0, {}); }
    static Result failure(int code, QString message) { return Result(code == 0 ? kFailed : code, std::move(message)); }
    static Result failure(QString message) { return Result(kFailed, std::move(message)); }
    // Carries another result's failure over (its code and message).
    template <typename U> static Result failureOf(const Result<U> &other)
    {
        return Result(other.code(), other.message());
    }

    bool ok() const { return m_code == 0; }
    explicit operator bool() const { return ok(); }
    int code() const { return m_code; }
    const QString &message() const { return m_message; }

private:
    Result(int code, QString message) : m_code(code), m_message(std::move(message)) {}

    int m_code = 0;
    QString m_message;
};

using Status = Result<void>;
