/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QStringList>

namespace ostrivan::data {

class ADOConnection;

// What the connection's login may do on a PostgreSQL server beyond reading tables, in words for a
// message: "超级用户" (which holds everything), or each predefined role it holds that reads or
// writes the server's files or runs programs there. A template's one read-only statement can still use them (pg_read_file,
// lo_import); empty when the login has none of them, or for another server. Opens the connection.
QStringList serverRights(ADOConnection& connection);

}  // namespace ostrivan::data
