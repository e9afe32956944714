#pragma once
// A data grid as the transcript shows it: column titles, every row as the
// user sees it, the cursor and the state of its data set.
//
// Cells are painted as a renderer paints them, owner drawing included. A
// cell's text counts as shown unless the grid's drawing handler painted over
// it; a picture that the handler copied into the cell is recognised among
// the pictures of the form's image components and shown by its word
// ([padlock], [calculated]; [imgName] for a picture without a word).

#include <string>
#include <vector>

namespace hlv {
class TDBGrid;
class TForm;
}  // namespace hlv

namespace hlv::script {

// The text of one cell (row and column 0-based): a JSON string, or a
// picture word in brackets.
std::string CellView(TForm& form, TDBGrid& grid, int row, int col);

// The lines of `show GRID`.
std::vector<std::string> GridView(TForm& form, TDBGrid& grid);

}  // namespace hlv::script
