#pragma once
// Typed access to the system object of the audio hardware layer (id 1): the
// device list, default devices and hardware-wide settings. Every member is a
// class function; failing calls throw CAException, presence tests never
// throw.
//
// Threads: no state; any thread.
#include "QLXSharedExport.h"
#include "QLXShared/Source/CoreAudio/CAAudioHardwareTypes.h"

#include <QtCore/QString>

class QLXSHARED_EXPORT CAAudioHardwareSystem
{
public:
    CAAudioHardwareSystem() = delete;

    static CAPropertyAddress AddressForProperty(quint32 property);

    static quint32 GetPropertyDataSize(quint32 property);
    static void GetPropertyData(quint32 property, quint32 &ioDataSize, void *outData);
    static void SetPropertyData(quint32 property, quint32 dataSize, const void *data);
    static bool HasProperty(quint32 property);
    static bool PropertyIsSettable(quint32 property);

    static quint32 GetNumberDevices();
    // 0 when the list is empty or the index is not below the count.
    static CAAudioObjectID GetDeviceAtIndex(quint32 index);
    // The first index holding the id, else 0xFFFFFFFF.
    static quint32 GetIndexForDevice(CAAudioObjectID deviceID);
    // 0 when no device has this unique identifier.
    static CAAudioObjectID GetDeviceForUID(const QString &uid);

    static CAAudioObjectID GetDefaultDevice(bool isInput, bool isSystem);
    static void SetDefaultDevice(bool isInput, bool isSystem, CAAudioObjectID deviceID);
    static CAAudioObjectID GetDefaultInputDevice();
    static CAAudioObjectID GetDefaultOutputDevice();
    static CAAudioObjectID GetDefaultSystemOutputDevice();

    // The queue the layer delivers proc listeners on cannot be changed here:
    // the run-loop property is absent (these throw its status).
    static void *CopyHALNotificationRunLoop();
    static void SetHALNotificationRunLoop(void *runLoop);

    static bool HasBootChimeVolumeControl();
    static float GetBootChimeVolumeControlValueAsScalar();
    static void SetBootChimeVolumeControlValueAsScalar(float value);
    static float GetBootChimeVolumeControlValueAsDB();
    static void SetBootChimeVolumeControlValueAsDB(float value);
    static void GetBootChimeVolumeControlDBRange(float &minimum, float &maximum);
    static float ConvertBootChimeVolumeControlScalarValueToDB(float value);
    static float ConvertBootChimeVolumeControlDBValueToScalar(float value);

    static bool AllowsIdleSleepDuringIO();
    static void SetAllowsIdleSleepDuringIO(bool allows);

    static void AddPropertyListener(quint32 property, plat::audio::PropertyListenerProc proc, void *clientData);
    static void RemovePropertyListener(quint32 property, plat::audio::PropertyListenerProc proc,
                                       void *clientData = nullptr);
    static void AddPropertyListenerBlock(quint32 property, const plat::audio::PropertyListenerBlockPtr &block,
                                         const plat::DispatchQueuePtr &queue);
    static void RemovePropertyListenerBlock(quint32 property, const plat::audio::PropertyListenerBlockPtr &block,
                                            const plat::DispatchQueuePtr &queue);
};
