#include "QLXSharedModern/Classes/SleepControl.h"

#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Utils/QLXAlert.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Power/PowerAssertion.h"

#include <QtWidgets/QApplication>

const QString SleepControl::kSleepControlQueueName = QStringLiteral("com.qlx.sleep.control");
const QString SleepControl::kPreventSleepReason = QStringLiteral("Prevent Sleep or Screensaver");

SleepControl::SleepControl()
    : SleepControl(plat::PowerServices::standard())
{}

SleepControl::SleepControl(plat::PowerServices services)
    : m_services(std::move(services))
    , m_lockyThing(Serializer::serializerWithQueueName(kSleepControlQueueName))
{}

SleepControl::~SleepControl() = default;

void SleepControl::preventSleepOrHaveScreensaverComeOn()
{
    m_lockyThing->serialize([this] { prevent(); });
}

void SleepControl::allowSleepAndScreensaverAgain()
{
    m_lockyThing->serialize([this] { allow(); });
}

void SleepControl::prevent()
{
    std::vector<AssertionPairPtr> pairs;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_sleepIsBeingPrevented)
            return;
        for (const QString &name :
             {plat::PowerAssertion::kPreventUserIdleDisplaySleep, plat::PowerAssertion::kPreventUserIdleSystemSleep})
            m_assertions.push_back(std::make_shared<AssertionPair>(name, kPreventSleepReason, m_services));
        pairs = m_assertions;
    }
    QStringList failedNames;
    bool allEnabled = true;
    for (const AssertionPairPtr &pair : pairs) {
        plat::ErrorPtr error;
        if (pair->enable(&error)) {
            QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Enabled: %@", pair->assertionName());
            continue;
        }
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Error enabling %@. %@", pair, error);
        failedNames << pair->assertionName();
        allEnabled = false;
    }
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_sleepIsBeingPrevented = allEnabled;
    }
    if (!allEnabled)
        plat::DispatchQueue::main()->async([failedNames] { tellUserOfFailures(failedNames); });
}

void SleepControl::allow()
{
    std::vector<AssertionPairPtr> pairs;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_sleepIsBeingPrevented)
            return;
        pairs.swap(m_assertions);
        m_sleepIsBeingPrevented = false;
    }
    for (const AssertionPairPtr &pair : pairs) {
        if (pair->disable())
            QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Disabled: %@", pair->assertionName());
    }
    // The pairs go now; each releases whatever it still holds as it is freed.
}

std::vector<AssertionPairPtr> SleepControl::assertions() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_assertions;
}

bool SleepControl::sleepIsBeingPrevented() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_sleepIsBeingPrevented;
}

QString SleepControl::failureMessage(const QStringList &failedNames)
{
    QString message = QStringLiteral(
        "We couldn't request that the display not sleep. The recording will quite probably fail if the screensaver "
        "comes on before the timer elapses. The following requests failed:\r\n\r\n");
    for (const QString &name : failedNames)
        message += QStringLiteral("\r\n") + name;
    return message;
}

void SleepControl::tellUserOfFailures(const QStringList &failedNames)
{
    const QString message = failureMessage(failedNames);
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "Can't sleep the display: %@", message);
        return;
    }
    QLXAlert::alertWithSingleButton(QStringLiteral("Can't sleep the display"), QStringLiteral("OK"), "%@", message)
        ->runModal();
}
