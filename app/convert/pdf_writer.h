#pragma once
// Paints laid-out note pages (pdf_layout.h) onto paper: into PDF bytes, or onto any paged device
// such as a printer, always at the A4 size the pages were laid out for.
#include <QByteArray>

class QPagedPaintDevice;
struct PdfDocumentLayout;

// A complete PDF file of the pages, without document metadata.
QByteArray writePdf(const PdfDocumentLayout &layout);
// Paints every page onto the device (already set up for A4), scaled from points to its resolution.
void paintPdfPages(const PdfDocumentLayout &layout, QPagedPaintDevice &device);
