#pragma once

#include <QMetaMethod>
#include <QObject>
#include <QSignalSpy>
#include <QStringList>

#include <memory>
#include <vector>

// Watches every signal an object declares itself, to assert what the screens would see and that nothing
// else was emitted.
class SignalLog
{
public:
    explicit SignalLog(QObject *object)
    {
        const QMetaObject *mo = object->metaObject();
        for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
            const QMetaMethod method = mo->method(i);
            if (method.methodType() != QMetaMethod::Signal)
                continue;
            m_spies.emplace_back(QString::fromLatin1(method.name()),
                std::make_unique<QSignalSpy>(object, QByteArray("2" + method.methodSignature())));
        }
    }

    // Names of the signals emitted so far, once per emission, in declaration order.
    QStringList emitted() const
    {
        QStringList names;
        for (const auto &entry : m_spies) {
            for (int i = 0; i < entry.second->count(); ++i)
                names << entry.first;
        }
        return names;
    }

    QSignalSpy *spy(const QString &name) const
    {
        for (const auto &entry : m_spies) {
            if (entry.first == name)
                return entry.second.get();
        }
        return nullptr;
    }

    void clear()
    {
        for (auto &entry : m_spies)
            entry.second->clear();
    }

private:
    std::vector<std::pair<QString, std::unique_ptr<QSignalSpy>>> m_spies;
};
