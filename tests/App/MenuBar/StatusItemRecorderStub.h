#pragma once
// A recording as the status item sees it, set by the tests.
#include "MenuBar/StatusItemRecorder.h"

#include "Platform/Foundation/Observable.h"

class StatusItemRecorderStub : public plat::Observable, public StatusItemRecorder
{
public:
    plat::Observable &observable() override { return *this; }
    int recordingStatus() const override { return m_status; }
    int cameraPosition() const override { return m_cameraPosition; }
    bool recordingCamera() const override { return m_camera; }
    qint64 recordingDurationSeconds() const override { return m_seconds; }

    void setStatus(int status)
    {
        willChange(QStringLiteral("recordingStatus"));
        m_status = status;
        didChange(QStringLiteral("recordingStatus"));
    }
    void setCameraPosition(int position)
    {
        willChange(QStringLiteral("cameraPosition"));
        m_cameraPosition = position;
        didChange(QStringLiteral("cameraPosition"));
    }
    void setRecordingCamera(bool camera) { m_camera = camera; }
    void setSeconds(qint64 seconds) { m_seconds = seconds; }

    QVariant valueForKey(const QString &key, plat::ErrorPtr *error = nullptr) const override
    {
        if (key == QLatin1String("recordingStatus"))
            return m_status;
        if (key == QLatin1String("cameraPosition"))
            return m_cameraPosition;
        return plat::Observable::valueForKey(key, error);
    }

private:
    int m_status = 0;
    int m_cameraPosition = 0;
    bool m_camera = false;
    qint64 m_seconds = 0;
};
