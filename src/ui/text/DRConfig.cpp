// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/text/DRConfig.h"

#include <QDesktopServices>
#include <QUrl>
#include <QVersionNumber>

namespace korvix::ui {
namespace {

// The maker's site. ".example" is reserved for documentation, so no real
// site is reached by mistake until the project has its own domain.
const QString kSite = QStringLiteral("https://korvix-recovery.example/");

uint32_t BuildVersion() {
    const QVersionNumber version = QVersionNumber::fromString(QStringLiteral(KORVIX_VERSION));
    return static_cast<uint32_t>(version.majorVersion() & 0xFFFF) |
           static_cast<uint32_t>(version.minorVersion() & 0xFFFF) << 16;
}

}  // namespace

CDRConfig::CDRConfig() : m_version(BuildVersion()) {}

QString CDRConfig::GetHomePage() const { return kSite; }
QString CDRConfig::GetSupportPage() const { return kSite + QStringLiteral("support/"); }
QString CDRConfig::GetUpdatePage() const { return kSite + QStringLiteral("download/"); }
QString CDRConfig::GetSocialPage1() const { return kSite + QStringLiteral("community/"); }
QString CDRConfig::GetSocialPage2() const { return kSite + QStringLiteral("news/"); }
QString CDRConfig::GetNewsFeedUrl() const { return kSite + QStringLiteral("news/feed.xml"); }
QString CDRConfig::GetTranslationPage() const { return kSite + QStringLiteral("translate/"); }
QString CDRConfig::GetVersionText() const {
    return QStringLiteral("%1.%2").arg(m_version & 0xFFFF).arg(m_version >> 16);
}
QString CDRConfig::GetProductName() const { return QStringLiteral("Korvix Recovery"); }
QString CDRConfig::GetBrandName() const { return QStringLiteral("Korvix"); }
QString CDRConfig::GetTitle() const { return GetProductName() + u' ' + GetVersionText(); }
QString CDRConfig::GetSupportEmail() const { return QStringLiteral("support@korvix-recovery.example"); }
QString CDRConfig::GetSupportName() const { return GetBrandName() + QStringLiteral(" Support"); }


QString PartitionDRConfig::GetSupportPage() const { return GetHomePage() + QStringLiteral("partition-recovery/support/"); }
QString PartitionDRConfig::GetUpdatePage() const { return GetHomePage() + QStringLiteral("partition-recovery/download/"); }
QString PartitionDRConfig::GetProductName() const { return QStringLiteral("Korvix Partition Recovery"); }

const CDRConfig& GetConfig() {
    static const PartitionDRConfig config;
    return config;
}

bool OpenConfigPage(const QString& url) { return QDesktopServices::openUrl(QUrl(url)); }

}  // namespace korvix::ui
