/*
 * Collects the USB ids for the hot-plug source: the built-in table plus the user's dword values
 * from the settings file. It hands them to a libusb source on the device notifier. It also turns
 * the errno of a failed open into the Russian message shown to the user.
 */
#include "app/UsbSensorIds.h"

#include "app/TSettings.h"
#include "platform/TRegistry.h"
#include "transport/TDeviceNotifier.h"
#include "transport/TLibUsbSource.h"

#include <cerrno>
#include <memory>

std::vector<TUsbId> ReadUsbIds(const TRegistry& Settings) {
    // A reader of its own: the caller's open key stays as it was.
    TRegistry reg(Settings.FileName());
    std::vector<TUsbId> extra;
    // With no such subkey, extra stays empty and only the built-in ids are returned.
    if (reg.OpenKeyReadOnly(std::string(TSettings::Key) + "\\UsbIds")) {
        for (const std::string& name : reg.GetValueNames()) {
            TUsbId id;
            try {
                // The read int is cast to uint32_t, so a value with a vendor half of 0x8000 or
                // more keeps its bits.
                if (UsbIdFromDword(uint32_t(reg.ReadInteger(name)), id)) extra.push_back(id);
            } catch (const ERegistryException&) {
                // Not a dword: not an id.
            }
        }
    }
    return SensorUsbIds(extra);
}

bool AddUsbSensorSource(TDeviceNotifier& Notifier, TMainThreadDispatcher& Dispatcher,
                        const TRegistry& Settings) {
    return Notifier.AddSource(std::make_unique<TLibUsbSource>(Dispatcher, ReadUsbIds(Settings)));
}

std::string SensorOpenFailureText(const std::string& Path, int Error) {
    // rfind from position 0 tests only whether the path starts with "usb:".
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
        // Any other code shows its number, such as "ошибка 123".
        cause = "ошибка " + std::to_string(Error);
        break;
    }
    std::string text = "Не удалось подключить датчик " + Path + ": " + cause + ".";
    // The udev hint is added only for a permission error on a USB path.
    if (usb && (Error == EACCES || Error == EPERM))
        text += "\nУстановите правило udev для датчика, как описано в README.md "
                "(раздел «A sensor on USB»), и подключите датчик заново.";
    return text;
}
