/* A Tallowmere skin: a Qt style sheet. Copy it to x/o.cjs beside the executable. */
QWidget { background-color: #eef3f8; }
QPushButton {
    background-color: #2e75b6; color: white; border: 1px solid #1f4e79;
    border-radius: 3px; padding: 2px 6px;
}
QPushButton:hover { background-color: #1f4e79; }
QPushButton:pressed { background-color: #163a5c; }
QGroupBox { border: 1px solid #9db7d1; margin-top: 8px; }
QGroupBox::title { subcontrol-origin: margin; left: 6px; color: #1f4e79; }
QListView, QTreeView, QPlainTextEdit, QTextEdit { background-color: white; }
