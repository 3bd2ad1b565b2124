#pragma once
// Mode 10 of the setup program: the sibling product line's web-catalogue login and its rights on the
// database, and its two data sources written again under their current names.

#include <QString>

#include <functional>

class ProductDefaults;

// Asks for an administrator login; false when the dialog was closed without OK (its texts still count).
using AdminLoginPrompt = std::function<bool(QString& login, QString& password)>;

// 0 done; 12 no administrator connection; 13 the version query or the database failed; 11 a data
// source refused. Without a prompt the login dialog CReviverSqlLoginDlg asks.
int UpdateTo200(const ProductDefaults& defaults, const AdminLoginPrompt& prompt = AdminLoginPrompt());
