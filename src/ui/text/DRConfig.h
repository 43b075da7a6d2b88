// SPDX-License-Identifier: GPL-3.0-or-later
// The edition's configuration: product name, version, window title and the
// pages and support contact the program offers.
#pragma once

#include <QString>
#include <cstdint>

namespace korvix::ui {

class CDRConfig {
public:
    CDRConfig();
    virtual ~CDRConfig() = default;

    virtual QString GetHomePage() const;
    virtual QString GetSupportPage() const;
    virtual QString GetUpdatePage() const;
    virtual QString GetSocialPage1() const;
    virtual QString GetSocialPage2() const;
    virtual QString GetNewsFeedUrl() const;
    virtual QString GetTranslationPage() const;
    /// "major.minor" of the build's version.
    virtual QString GetVersionText() const;
    virtual QString GetProductName() const;
    virtual QString GetBrandName() const;
    /// The product name, a blank and the version text.
    virtual QString GetTitle() const;
    /// Where error reports are mailed ("" for no address: the user adds the
    /// one the manual names), and the name shown for that address.
    virtual QString GetSupportEmail() const;
    virtual QString GetSupportName() const;
    /// How to reach the project, as a sentence's object ("... to %s."): the
    /// manual's support section, with the manual's address.
    virtual QString GetSupportContact() const;

    /// Major version in the low 16 bits, minor in the high 16.
    [[nodiscard]] uint32_t Version() const { return m_version; }


private:
    uint32_t m_version = 0;
};

class PartitionDRConfig final : public CDRConfig {
public:
    QString GetProductName() const override;
};

/// The process's configuration, made on first use.
[[nodiscard]] const CDRConfig& GetConfig();

/// Opens one of the configuration's pages in the default browser, or in the
/// program's own viewer when no browser answers (Manual.h).
void OpenConfigPage(const QString& url);

}  // namespace korvix::ui
