// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "app/links.h"

#include "wire/wiretypes.h"

#include <QDesktopServices>
#include <QUrl>

namespace Links {

QString homePage(const QString& productSite)
{
    // The product page path is appended to the site as given, so the site should carry no trailing
    // slash or path.
    return productSite + QLatin1String(Wire::kProductPagePath);
}

QString forumPage()
{
    return QLatin1String(ForumAddress) + QStringLiteral("/viewforum.php?f=15");
}

QString mailToAuthor(const QString& versionText)
{
    return QStringLiteral("mailto:") + QLatin1String(AuthorMailAddress) +
           QStringLiteral("?Subject=About Selvane ver. ") + versionText;
}

namespace {
// A function-local static holds the opener; it is empty until setOpener() is called.
std::function<bool(const QString&)>& opener()
{
    static std::function<bool(const QString&)> current;
    return current;
}
} // namespace

bool open(const QString& address)
{
    // A set opener receives every address and its result is returned; the desktop is not asked at
    // all.
    if (const auto& custom = opener())
        return custom(address);
    return QDesktopServices::openUrl(QUrl(address));
}

void setOpener(std::function<bool(const QString&)> newOpener)
{
    opener() = std::move(newOpener);
}

} // namespace Links
