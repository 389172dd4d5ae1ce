// SPDX-License-Identifier: Apache-2.0
// SPDX-FileCopyrightText: 2026 Quarnel developers
// The web panel's page address, with the host this program was built with.
#include "web_browser2.h"

#ifndef QUARNEL_PAGE_HOST
#error "QUARNEL_PAGE_HOST must be defined (a host, or host:port)"
#endif

namespace quarnel::ui {

const char kPageAddress[] = "http://" QUARNEL_PAGE_HOST "/showlinks/ipaddr.html";

} // namespace quarnel::ui
