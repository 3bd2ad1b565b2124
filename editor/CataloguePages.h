#pragma once
// Registers the field pages of the remaining areas of a description (notes and numbers, publication and
// physical description, card-catalogue sources, subject headings, cartographic data, uniform title,
// co-published items) with COpisSubDlg, so that editors built afterwards hold them instead of
// placeholders. Safe to call more than once.

void RegisterCataloguePages();
