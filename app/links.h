// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include <QString>
#include <functional>

// The product's addresses shown on the About page and opened by its buttons.
namespace Links {

inline constexpr char ForumAddress[] = "http://forum.example.org";
inline constexpr char AuthorMailAddress[] = "author@example.org";
inline constexpr char AuthorName[] = "Мирон Лесовой";

// The product page on the product site ("http://host[:port]").
QString homePage(const QString& productSite);
QString forumPage();
QString mailToAuthor(const QString& versionText);
// Hands an address to the desktop, which picks the browser or mail program.
bool open(const QString& address);
// Lets tests see the addresses instead of starting a browser; empty restores the desktop.
void setOpener(std::function<bool(const QString&)> opener);

} // namespace Links
