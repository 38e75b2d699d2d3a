// Pictures that are not raster photos, written here so that every test makes
// them at run time: a one-page PDF, PostScript, and SVG documents. Header-only,
// so that any test program can include it by its path.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace VectorTest {

// A valid one-page PDF, 32 × 32 points filled red, with a correct
// cross-reference table (poppler renders it without repairing anything).
inline std::string MinimalPdf() {
  const std::string content = "1 0 0 rg 0 0 32 32 re f";
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 32 32] /Contents 4 0 R >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

inline std::string MinimalPostScript() {
  return "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 32 32\n1 0 0 setrgbcolor 0 0 32 32 rectfill\nshowpage\n";
}

// An SVG of width × height pixels whose body is drawn over a white page.
inline std::string Svg(const std::string& body, int width = 64, int height = 48, const std::string& doctype = "") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + doctype +
         "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"" +
         std::to_string(width) + "\" height=\"" + std::to_string(height) + "\">" +
         "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>" + body + "</svg>\n";
}

// A blue square on white.
inline std::string BlueSquareSvg() { return Svg("<rect x=\"16\" y=\"8\" width=\"32\" height=\"32\" fill=\"#0000ff\"/>"); }

}  // namespace VectorTest
