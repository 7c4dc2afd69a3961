// A cell of a field table: a merge field that lives only inside its table,
// named by its column letters and row number.
#pragma once
#include <unicode/unistr.h>

#include "pageobjects/pw_field_object.h"

class CPWTableObject;

class CPWTableCellObject : public CPWFieldBoxObject {
public:
  using Base = CPWFieldBoxObject;

  // id: the 1-based row number.
  CPWTableCellObject(int32_t id = 0, const RECT& frame = RECT{0, 0, 0, 0});
  static CPWObject* CreateObject();
  static void RegisterClass();
  const char* GetRuntimeClassName() const override { return "CPWTableCellObject"; }

  CPWObject& Copy(const CPWObject& other) override;
  void Serialize(CUXArchive& ar) override;
  icu::UnicodeString GetNamePrefix() const override { return ColumnLetters(m_column); }
  void Draw(CPWCanvas& canvas) override;
  // The light-blue tint of a selected cell (page mapping).
  void DrawTracker(HDC dc) override;
  int HitTest(POINT devicePoint) override;
  void Invalidate() override;
  bool IsConnectable() const override { return false; }
  bool IsPropertySupported(int id, bool toolMode) const override;

  // The value of a merge record: the text, and the picture of an image-form cell.
  void SetValue(const icu::UnicodeString& value);
  void ClearText();
  icu::UnicodeString GetText() const { return m_formatter.getText(); }

  int32_t GetColumn() const { return m_column; }
  void SetColumn(int32_t column) { m_column = column; }
  CPWTableObject* GetParentTable() const { return m_pTable; }
  // The formula side: the cell's table.
  CFormulaObject* GetTable() const override;

  // a ... z, aa ... zz for columns 0 to 701.
  static icu::UnicodeString ColumnLetters(int32_t column);

  int32_t m_column = 0;
  CPWTableObject* m_pTable = nullptr;
};

// Whether the object is locked: by its own lock, or a cell by its table's.
bool IsLockedObject(const CPWObject& object);
