// The compare window: the differences between two documents as the service
// computes them, one coloured row per change, with a filter for changed
// passages and a plain-text copy of what the grid shows.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "json.h"
#include "wingui.h"

class TCompareForm : public wingui::Form {
 public:
  // Builds the window and loads the differences (one POST, before the window
  // is shown). AOwner is not used: the window has no owner.
  static std::unique_ptr<TCompareForm> CreateWith(wingui::Form* AOwner, const std::string& AURL,
                                                  const std::string& AFileA,
                                                  const std::string& AFileB);
  ~TCompareForm() override;

  // Background of a grid cell; ARow 0 is the header row, AState is not read.
  COLORREF OnPrepareCanvas(wingui::Control* Sender, int ACol, int ARow, unsigned AState);

 private:
  TCompareForm(const std::string& AURL, const std::string& AFileA, const std::string& AFileB);
  void BuildUI();
  void LoadDiff();
  void Fill();
  void OnFilterChange(wingui::Control* Sender);
  void OnCopy(wingui::Control* Sender);
  void Failed(const std::string& Reason);
  // A cell of the grid's data row `Row` (below the header row) as shown.
  std::string CellOf(int Row, int Col) const;
  const std::string& KindText(const TJson& Change) const;

  std::string FUrl;
  std::string FFileA;
  std::string FFileB;
  wingui::StringGrid* Grid = nullptr;
  wingui::Label* LbHeader = nullptr;
  wingui::Label* LbNote = nullptr;
  wingui::CheckBox* ChOnlyChanged = nullptr;
  wingui::Button* BtCopy = nullptr;
  wingui::Button* BtClose = nullptr;
  const TJson* FChanges = nullptr;  // inside FData
  std::unique_ptr<TJson> FData;
  // The elements of FChanges that the grid shows, in order; kNoChangesRow
  // for the no-changes row. The grid asks for the texts of a row only when
  // it shows it.
  static constexpr size_t kNoChangesRow = static_cast<size_t>(-1);
  std::vector<size_t> FShown;
  std::string FKindChanged, FKindAdded, FKindRemoved;
};

namespace comparefrm {

// Language text of Key (UTF-8).
std::string TR(const std::string& Key);
// TR(Key) with the pairs (token, value) of Values replaced in order; a last
// value without a partner is ignored.
std::string TRVars(const std::string& Key, const std::vector<std::string>& Values);
// S as a JSON string literal: the double quote, the backslash and control
// characters escaped, every other byte unchanged.
std::string JStr(const std::string& S);

}  // namespace comparefrm
