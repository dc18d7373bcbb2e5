# Runs a student's whole program for an input/output test, as
# `python -I -B -c <this file> <program> [<directory>|<name>=<path>...]`
# (or the same with this file compiled: HarnessPrograms). Isolated mode
# keeps the working directory and the program's own directory off sys.path;
# the directories given after the program (absolute: the student's own
# unpacked files) are put at the end of sys.path instead, and the student's
# own modules (name=path) are found after everything else
# (own_modules.py), so the student's files can import each other but cannot
# shadow a standard module. The program runs as
# the __main__ module with sys.argv holding its path alone; an uncaught
# exception prints its traceback on standard error and exits with status 1,
# as running the file directly would, but with the frames of the student's
# own files only and every file named relative to the submission (no folder
# of the grading machine shows); its last line reads "<type>: <text>". A
# notebook (.ipynb) runs as its code cells (notebook.py): a broken notebook
# prints its error and exits with status 1, and tracebacks name the cell
# and the line within it.
import sys

try:
    _tf_compile_notebook
except NameError:  # run on its own from the source tree
    from notebook import _tf_cell_name, _tf_compile_notebook, _tf_install_ipython_stub, _tf_is_notebook, \
        _tf_notebook_text
    from own_modules import _tf_add_own_modules


def _tf_run_program():
    # What the shared server gives the harnesses (student files compiled by
    # earlier cases): a program runs in this __main__, which must not show it.
    compiled = globals().pop("_tf_compiled_files", None)
    path = sys.argv[1]
    dirs = [arg for arg in sys.argv[2:] if arg.startswith("/")]
    modules = [arg.split("=", 1) for arg in sys.argv[2:] if not arg.startswith("/")]
    sys.path.extend(dirs)
    _tf_add_own_modules(modules)
    own_files = {path, *(file for _name, file in modules)}
    own_dirs = tuple(d.rstrip("/") + "/" for d in dirs)
    # The folders written away in the traceback, longest first.
    hidden = sorted({*own_dirs, *(f.rpartition("/")[0] + "/" for f in own_files if "/" in f)} - {"/"},
                    key=len, reverse=True)
    sys.argv = [path]
    main = sys.modules["__main__"]
    main.__file__ = path
    # Started from a compiled harness file, __main__ also names that file's
    # loader and cache; the program sees the same names either way.
    vars(main).pop("__cached__", None)
    main.__loader__ = sys.__loader__
    _tf_install_ipython_stub()
    notebook = _tf_is_notebook(path)

    def own_frame(name):
        return name in own_files or name.startswith(_tf_cell_name(path, "")) or name.startswith(own_dirs)

    def relative(text):
        for prefix in hidden:
            text = text.replace(prefix, "")
        return text

    try:
        if notebook:
            codes, error = _tf_compile_notebook(path)
            if error is not None:
                sys.stderr.write(relative(error[2] if error[1] == "SyntaxError" else f"{error[1]}: {error[2]}\n"))
                sys.exit(1)
        else:
            with open(path, "rb") as source:
                text = source.read()
            # The code an earlier case of the shared server compiled from
            # the same bytes, else compiled now (and kept for the next).
            key = ("program", path)
            earlier = compiled.get(key) if type(compiled) is dict else None
            if type(earlier) is tuple and len(earlier) == 2 and type(earlier[0]) is bytes and earlier[0] == text:
                codes = [earlier[1]]
            else:
                codes = [compile(text, path, "exec")]
                if type(compiled) is dict:
                    compiled[key] = (text, codes[0])
        for code in codes:
            exec(code, vars(main))
    except SystemExit:
        raise
    except BaseException as error:
        import traceback
        frames = [f for f in traceback.extract_tb(error.__traceback__) if own_frame(f.filename)]
        text = ""
        if frames:
            text = "Traceback (most recent call last):\n" + "".join(traceback.StackSummary.from_list(frames).format())
        text += "".join(traceback.format_exception_only(type(error), error))
        if notebook:
            text = _tf_notebook_text(text, path)
        sys.stderr.write(relative(text))
        sys.exit(1)


_tf_run_program()
