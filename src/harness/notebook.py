# Jupyter notebooks as student modules, and the IPython stand-in that
# notebook code (and .py files exported from notebooks) expects. The build
# puts this file in front of every harness text, so the harnesses call these
# definitions by name.
#
# A notebook is graded like the .py file its student would have written:
# its code cells, in order, run as one module; outputs, markdown and raw
# cells are ignored. IPython's own syntax becomes inert before compiling,
# line for line so that line numbers stay the cell's own: a line magic
# ("%matplotlib inline") or shell escape ("!pip install x") becomes "pass",
# "x = !ls" becomes "x = None", and a cell magic ("%%bash") makes its whole
# cell inert, except %%time and %%capture, whose body IPython runs as Python.
# Each cell is compiled under the name "<notebook>, cell <n>" (n counts every
# cell of the notebook from 1, as the notebook shows them), so a traceback
# or a syntax error points at the cell and the line within it, quoting the
# cell's own text. Loaded as a module, the cells run as a notebook grader
# runs them: a cell that raises ends only itself, the next cell still runs,
# and each such error is told to the student as a note naming its cell.
import __future__
import builtins
import json
import linecache
import re

# Cell magics whose body IPython runs as ordinary Python code.
_TF_PYTHON_CELL_MAGICS = frozenset({"time", "capture"})
# "name = %magic" or "a, b = !cmd": the assignment is kept, the value is None.
_TF_MAGIC_ASSIGNMENT = re.compile(r"^(\s*)([\w.,\[\] ]+?)\s*=\s*[%!]")
_TF_FUTURE_FLAGS = 0
for _tf_feature in __future__.all_feature_names:
    _TF_FUTURE_FLAGS |= getattr(__future__, _tf_feature).compiler_flag


class _TfIPythonStub:
    """What get_ipython() returns: every method does nothing and returns
    None (run_line_magic, run_cell_magic, system, getoutput, ...)."""

    def __getattr__(self, name):
        return lambda *args, **kwargs: None


_TF_IPYTHON = _TfIPythonStub()


def _tf_get_ipython():
    return _TF_IPYTHON


def _tf_install_ipython_stub():
    """Makes get_ipython() answer the harmless stand-in in student code."""
    builtins.get_ipython = _tf_get_ipython


def _tf_is_notebook(path):
    return path.endswith(".ipynb")


def _tf_cell_name(path, number):
    return f"{path}, cell {number}"


def _tf_notebook_text(text, path):
    """`text` (a traceback or a syntax error) with each 'File "<nb>, cell
    <n>", line <m>' written as 'File "<nb>", cell <n>, line <m>'."""
    return re.sub(r'File "' + re.escape(path) + r', cell (\d+)", line', f'File "{path}", cell \\1, line', text)


class _TfLineState:
    """Where a scan of Python source stands at the end of a line: open
    brackets, an open triple-quoted string, a backslash continuation."""

    def __init__(self):
        self.depth = 0
        self.triple = None
        self.continued = False

    def at_statement_start(self):
        return self.depth == 0 and self.triple is None and not self.continued

    def scan(self, line):
        i, n = 0, len(line)
        while i < n:
            if self.triple is not None:
                end = line.find(self.triple, i)
                if end < 0:
                    break
                i, self.triple = end + 3, None
                continue
            c = line[i]
            if c == "#":
                n = i
                break
            if c in "\"'":
                if line.startswith(c * 3, i):
                    self.triple, i = c * 3, i + 3
                    continue
                i += 1
                while i < n and line[i] != c:
                    i += 2 if line[i] == "\\" else 1
            elif c in "([{":
                self.depth += 1
            elif c in ")]}":
                self.depth = max(0, self.depth - 1)
            i += 1
        self.continued = self.triple is None and line[:n].rstrip().endswith("\\")


def _tf_cell_python(source):
    """The cell's source with IPython syntax made inert, one line for one."""
    lines = source.split("\n")
    first = next((line.strip() for line in lines if line.strip()), "")
    if first.startswith("%%"):
        magic = first[2:].split(maxsplit=1)
        if not magic or magic[0] not in _TF_PYTHON_CELL_MAGICS:
            return "\n" * (len(lines) - 1)
        lines[next(i for i, line in enumerate(lines) if line.strip())] = ""
    out = []
    state = _TfLineState()
    in_magic = False  # inside a magic line continued with a backslash
    for line in lines:
        if in_magic:
            in_magic = line.rstrip().endswith("\\")
            out.append("")
            continue
        stripped = line.lstrip()
        if state.at_statement_start() and stripped[:1] in ("%", "!"):
            out.append(line[:len(line) - len(stripped)] + "pass")
            in_magic = stripped.rstrip().endswith("\\")
            continue
        assignment = _TF_MAGIC_ASSIGNMENT.match(line) if state.at_statement_start() else None
        if assignment is not None:
            out.append(f"{assignment.group(1)}{assignment.group(2)} = None")
            in_magic = line.rstrip().endswith("\\")
            continue
        state.scan(line)
        out.append(line)
    return "\n".join(out)


def _tf_notebook_cells(path):
    """(cell number, source) of each code cell, or raises ValueError with
    the reason the file is no notebook."""
    try:
        with open(path, "rb") as source:
            notebook = json.loads(source.read())
    except OSError as err:
        raise ValueError(err.strerror or str(err)) from None
    except (ValueError, UnicodeDecodeError) as err:
        raise ValueError(f"not valid JSON ({err})") from None
    cells = notebook.get("cells") if isinstance(notebook, dict) else None
    if not isinstance(cells, list):
        raise ValueError("no list of cells")
    code = []
    for number, cell in enumerate(cells, 1):
        if not isinstance(cell, dict) or cell.get("cell_type") != "code":
            continue
        text = cell.get("source", "")
        if isinstance(text, list) and all(isinstance(piece, str) for piece in text):
            text = "".join(text)
        if not isinstance(text, str):
            raise ValueError(f"cell {number} has no text source")
        code.append((number, text))
    return code


def _tf_compile_notebook(path):
    """The code objects of the notebook's code cells, compiled in order with
    the __future__ imports of earlier cells in force; or (None, (stage,
    error type, message)) as _tf_load_student reports it."""
    try:
        cells = _tf_notebook_cells(path)
    except ValueError as err:
        return None, ("syntax", "NotebookError", f"Cannot read notebook {path}: {err}")
    codes = []
    flags = 0
    for number, text in cells:
        name = _tf_cell_name(path, number)
        try:
            code = compile(_tf_cell_python(text), name, "exec", flags=flags, dont_inherit=True)
        except Exception as err:
            import py_compile
            message = str(py_compile.PyCompileError(err.__class__, err, name))
            return None, ("syntax", "SyntaxError", _tf_notebook_text(message, path))
        flags |= code.co_flags & _TF_FUTURE_FLAGS
        codes.append(code)
        # Tracebacks then quote the student's own line of the cell.
        linecache.cache[name] = (len(text), None, text.splitlines(True), name)
    return codes, None


def _tf_error_place(error, path):
    """" (cell <n>, line <m>)" for the innermost frame of the error's
    traceback that runs a cell of the notebook `path`; "" when none does."""
    place = ""
    frames = error.__traceback__
    prefix = _tf_cell_name(path, "")
    while frames is not None:
        name = frames.tb_frame.f_code.co_filename
        if name.startswith(prefix):
            place = f" (cell {name[len(prefix):]}, line {frames.tb_lineno})"
        frames = frames.tb_next
    return place


# Most cells whose errors are told one by one; the rest are counted.
_TF_MAX_CELL_NOTES = 5
# Most characters of an exception's text within a note.
_TF_MAX_NOTE_MESSAGE = 300


def _tf_run_cells(codes, namespace):
    """Runs the compiled cells in order in `namespace`. A cell that raises an
    Exception ends there and the next cell runs, so a stray exploration cell
    costs only what it would have defined; exit() and interrupts still stop
    the whole run. Returns (cell number, exception) for each cell that
    raised."""
    raised = []
    for code in codes:
        try:
            exec(code, namespace)
        except Exception as err:
            raised.append((code.co_filename.rsplit(", cell ", 1)[-1], err))
    return raised


def _tf_cell_error_notes(raised, path, shown):
    """One sentence per cell that raised (the first few, then how many more),
    naming the notebook by `shown` (its name for the student) and the place
    of the error within it."""
    name = shown.rsplit("/", 1)[-1]
    notes = []
    for cell, err in raised[:_TF_MAX_CELL_NOTES]:
        text = str(err)
        if len(text) > _TF_MAX_NOTE_MESSAGE:
            text = text[:_TF_MAX_NOTE_MESSAGE] + "\u2026"
        text = f"{type(err).__name__}: {text}" if text else type(err).__name__
        notes.append(f"Cell {cell} of {name} raised {text}{_tf_error_place(err, path)}; "
                     "the cells after it still ran, and only what it would have defined is missing.")
    if len(raised) > _TF_MAX_CELL_NOTES:
        notes.append(f"{len(raised) - _TF_MAX_CELL_NOTES} more cells of {name} raised an error.")
    return notes
