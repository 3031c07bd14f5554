#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <mutex>
#include <shared_mutex>

// A value shared between the main queue and the serial queues. Every read
// hands out a copy and every change happens under the lock, so a queue that
// writes never tears what another queue reads. (The shared state object hands
// these out instead of bare containers: several queues change the settings.)
template <typename T> class SharedValue
{
public:
    SharedValue() = default;
    explicit SharedValue(T initial) : m_value(std::move(initial)) {}

    T get() const
    {
        std::shared_lock lock(m_mutex);
        return m_value;
    }
    void set(T value)
    {
        std::unique_lock lock(m_mutex);
        m_value = std::move(value);
    }
    // Changes the value in place under the lock; returns what fn returns.
    template <typename Fn> auto modify(Fn &&fn)
    {
        std::unique_lock lock(m_mutex);
        return fn(m_value);
    }
    template <typename Fn> auto read(Fn &&fn) const
    {
        std::shared_lock lock(m_mutex);
        return fn(m_value);
    }

protected:
    mutable std::shared_mutex m_mutex;
    T m_value{};
};

// A shared mutable dictionary (settings, tenant configuration, filter state).
class SharedDictionary : public SharedValue<QVariantMap>
{
public:
    QVariant value(const QString &key, const QVariant &fallback = {}) const
    {
        return read([&](const QVariantMap &m) { return m.value(key, fallback); });
    }
    QString string(const QString &key) const { return value(key).toString(); }
    bool contains(const QString &key) const
    {
        return read([&](const QVariantMap &m) { return m.contains(key); });
    }
    void setValue(const QString &key, const QVariant &v)
    {
        modify([&](QVariantMap &m) { m.insert(key, v); });
    }
    void remove(const QString &key)
    {
        modify([&](QVariantMap &m) { m.remove(key); });
    }
    void clear() { set({}); }
    bool isEmpty() const
    {
        return read([](const QVariantMap &m) { return m.isEmpty(); });
    }
    QVariantMap snapshot() const { return get(); }
    void replace(const QVariantMap &m) { set(m); }
};

// Items handed in from any thread and taken all at once by the task that
// handles them: the first item since the last take is the one that schedules
// that task, so a burst of items costs one task.
template <typename T> class PendingBatch
{
public:
    // Adds the item; true when it is the first since the last take.
    bool add(T item)
    {
        return m_items.modify([&](QList<T> &items) {
            items.append(std::move(item));
            return items.size() == 1;
        });
    }
    // Every item added since the last take, in order.
    QList<T> take()
    {
        QList<T> taken;
        m_items.modify([&](QList<T> &items) { taken.swap(items); });
        return taken;
    }

private:
    SharedValue<QList<T>> m_items;
};

using SharedString = SharedValue<QString>;
using SharedList = SharedValue<QVariantList>;
using SharedStringList = SharedValue<QStringList>;
