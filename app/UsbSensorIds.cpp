#include "app/UsbSensorIds.h"

#include "app/TSettings.h"
#include "platform/TRegistry.h"
#include "transport/TDeviceNotifier.h"
#include "transport/TLibUsbSource.h"

#include <cerrno>
#include <memory>

std::vector<TUsbId> ReadUsbIds(TRegistry& Registry) {
    std::vector<TUsbId> extra;
    if (Registry.OpenKeyReadOnly(std::string(TSettings::Key) + "\\UsbIds")) {
        for (const std::string& name : Registry.GetValueNames()) {
            TUsbId id;
            try {
                if (UsbIdFromDword(uint32_t(Registry.ReadInteger(name)), id)) extra.push_back(id);
            } catch (const ERegistryException&) {
                // Not a dword: not an id.
            }
        }
        Registry.CloseKey();
    }
    return SensorUsbIds(extra);
}

bool AddUsbSensorSource(TDeviceNotifier& Notifier, TMainThreadDispatcher& Dispatcher,
                        TRegistry& Registry) {
    return Notifier.AddSource(std::make_unique<TLibUsbSource>(Dispatcher, ReadUsbIds(Registry)));
}

std::string SensorOpenFailureText(const std::string& Path, int Error) {
    bool usb = Path.rfind("usb:", 0) == 0;
    std::string cause;
    switch (Error) {
    case EACCES:
    case EPERM:
        cause = "нет прав на доступ к устройству";
        break;
    case EBUSY:
        cause = "датчик занят другой программой";
        break;
    case ENODEV:
    case ENOENT:
        cause = "датчик отключён";
        break;
    default:
        cause = "ошибка " + std::to_string(Error);
        break;
    }
    std::string text = "Не удалось подключить датчик " + Path + ": " + cause + ".";
    if (usb && (Error == EACCES || Error == EPERM))
        text += "\nУстановите правило udev для датчика, как описано в README.md "
                "(раздел «A sensor on USB»), и подключите датчик заново.";
    return text;
}
