// The settings store pointed at a scratch folder: XDG_CONFIG_HOME set to it
// for the life of the object (HOME too, when asked, so that the fallback
// lands there as well), both restored afterwards. No test reaches the real
// configuration folder.
#ifndef TESTS_PLATFORM_SETTINGS_FIXTURE_H
#define TESTS_PLATFORM_SETTINGS_FIXTURE_H

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/settings.h"
#include "tests/support/image_fixtures.h"

// One environment variable set (or unset, for a null value) for the life
// of the object.
class EnvironmentSetting {
public:
    EnvironmentSetting(const char *name, const char *value) : m_name(name)
    {
        if (const char *old = std::getenv(name))
            m_old = old;
        Set(value);
    }
    ~EnvironmentSetting() { Set(m_old ? m_old->c_str() : nullptr); }
    EnvironmentSetting(const EnvironmentSetting &) = delete;
    EnvironmentSetting &operator=(const EnvironmentSetting &) = delete;

    void Set(const char *value)
    {
        if (value != nullptr)
            setenv(m_name.c_str(), value, 1);
        else
            unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

class SettingsHome {
public:
    SettingsHome() : m_config("XDG_CONFIG_HOME", Root().c_str()) {}

    // The root folder of the store.
    std::string Root() const { return m_folder.Path("config"); }

    // A path inside the scratch folder.
    std::string Path(const std::string &name) const { return m_folder.Path(name); }

    // The file of value name of the key whose folders are keyFolder
    // ("Software/Tarnel/Halotrope-Author").
    std::string ValueFile(const std::string &keyFolder, const std::string &name) const
    {
        return Root() + "/" + keyFolder + "/" + name + ".value";
    }

    // The whole of a file, or nullopt when it cannot be read.
    static std::optional<std::string> FileBytes(const std::string &path)
    {
        std::FILE *file = std::fopen(path.c_str(), "rb");
        if (file == nullptr)
            return std::nullopt;
        std::string bytes;
        char chunk[4096];
        size_t got = 0;
        while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
            bytes.append(chunk, got);
        std::fclose(file);
        return bytes;
    }

    // Value name of key as read back through the store, with its type; nullopt
    // when the store reads it as absent.
    static std::optional<std::string> Value(const char *key, const char *name, int *type = nullptr)
    {
        int found = 0;
        size_t length = 0;
        if (PlatReadSettingValue(key, name, &found, nullptr, 0, &length) != PLAT_OK)
            return std::nullopt;
        std::string bytes(length, '\0');
        if (PlatReadSettingValue(key, name, &found, bytes.data(), bytes.size(), &length) != PLAT_OK)
            return std::nullopt;
        if (type != nullptr)
            *type = found;
        return bytes;
    }

private:
    ScratchFolder m_folder;
    EnvironmentSetting m_config;
};

#endif
