// SPDX-License-Identifier: GPL-3.0-or-later
// The per-user settings store of the desktop application: values kept
// across runs (the language choice) under "KorvixPartitionRecovery".
#pragma once

#include <QSettings>
#include <QVariant>

namespace korvix::ui {

inline constexpr char kSettingsName[] = "KorvixPartitionRecovery";

[[nodiscard]] inline QVariant UserSetting(const QString& key, const QVariant& fallback = {}) {
    return QSettings(QString::fromLatin1(kSettingsName), QString::fromLatin1(kSettingsName)).value(key, fallback);
}

inline void SetUserSetting(const QString& key, const QVariant& value) {
    QSettings settings(QString::fromLatin1(kSettingsName), QString::fromLatin1(kSettingsName));
    settings.setValue(key, value);
    settings.sync();
}

}  // namespace korvix::ui
