#!/usr/bin/env bash
# Fails when a source outside the window code includes a widget header.
set -euo pipefail
cd "$1"
hits=$(grep -rlE '#include <(QtWidgets/)?(QWidget|QApplication|QMessageBox|QFileDialog|QLabel|QPushButton|QComboBox|QLineEdit|QProgressBar|QCheckBox|QGroupBox|QTabWidget|QPlainTextEdit|QRadioButton|QTableWidget|QMainWindow|QDialog|QtWidgets)>' \
  --include='*.cpp' --include='*.h' bridge moduledata platform profiles station touchview benches emulator data canvas 2>/dev/null \
  | grep -vE '(^|/)ui/|(^|/)app/' || true)
if [ -n "$hits" ]; then
  echo "widget headers outside */ui/ and app/:"
  echo "$hits"
  exit 1
fi
echo "no widget header outside the window code"
