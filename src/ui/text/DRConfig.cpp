// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/text/DRConfig.h"

#include <QUrl>
#include <QVersionNumber>

#include "ui/text/Manual.h"

namespace korvix::ui {
namespace {

// Packs the major number into the low 16 bits and the minor into the high 16, each masked to 16
// bits; a version "3.7" gives 0x00070003.
uint32_t BuildVersion() {
    const QVersionNumber version = QVersionNumber::fromString(QStringLiteral(KORVIX_VERSION));
    return static_cast<uint32_t>(version.majorVersion() & 0xFFFF) |
           static_cast<uint32_t>(version.minorVersion() & 0xFFFF) << 16;
}

}  // namespace

CDRConfig::CDRConfig() : m_version(BuildVersion()) {}

// The project has no web site of its own: the pages the program opens are
// sections of the manual it ships with, and the rest are not offered.
QString CDRConfig::GetHomePage() const { return ManualUrl().toString(); }
QString CDRConfig::GetSupportPage() const { return ManualUrl().toString(); }
QString CDRConfig::GetUpdatePage() const { return ManualUrl(QStringLiteral("updates")).toString(); }
QString CDRConfig::GetSocialPage1() const { return {}; }
QString CDRConfig::GetSocialPage2() const { return {}; }
QString CDRConfig::GetNewsFeedUrl() const { return {}; }
QString CDRConfig::GetTranslationPage() const { return ManualUrl(QStringLiteral("languages")).toString(); }
// Unpacks the same layout: 0x00070003 prints "3.7"; any third part of the version is not kept.
QString CDRConfig::GetVersionText() const {
    return QStringLiteral("%1.%2").arg(m_version & 0xFFFF).arg(m_version >> 16);
}
QString CDRConfig::GetProductName() const { return QStringLiteral("Korvix Recovery"); }
QString CDRConfig::GetBrandName() const { return QStringLiteral("Korvix"); }
// GetProductName is virtual, so the title takes the edition's name; for PartitionDRConfig that is
// "Korvix Partition Recovery" followed by the version text.
QString CDRConfig::GetTitle() const { return GetProductName() + u' ' + GetVersionText(); }
QString CDRConfig::GetSupportEmail() const { return {}; }
QString CDRConfig::GetSupportName() const { return GetBrandName() + QStringLiteral(" Support"); }
// The manual's address is fully decoded and, when it is a local file, shown as a path rather than
// a file: URL, so it reads plainly inside the sentence.
QString CDRConfig::GetSupportContact() const {
    return QStringLiteral("the %1 project, as the \"Support\" section of its manual tells (%2)")
        .arg(GetBrandName(), ManualUrl(QStringLiteral("support")).toString(QUrl::PreferLocalFile | QUrl::FullyDecoded));
}


QString PartitionDRConfig::GetProductName() const { return QStringLiteral("Korvix Partition Recovery"); }

// Built on the first call and shared after that; the process's configuration is always the
// partition edition.
const CDRConfig& GetConfig() {
    static const PartitionDRConfig config;
    return config;
}

// An empty page, such as the social pages and news feed here return, opens nothing.
void OpenConfigPage(const QString& url) {
    if (!url.isEmpty()) OpenUrlOrShowHere(QUrl(url));
}

}  // namespace korvix::ui
