# The chain harness: runs every setup step and case of one specification in
# a single interpreter, so cases can share live objects built by setup
# steps, teacher modules and in-process checker functions. Run as
# `python -c <harness_common.py + this file> <payload>`; prints exactly one
# line of JSON: either a setup failure object or one result object per case,
# in payload order. Every path it handles ends with exit status 0, also
# when the student's code calls exit(). A case's or setup's error carries
# "traceback" when the student's code raised (the student's frames only,
# files named relative to the submission); a setup failure of the student's
# file carries "stage" ("syntax", "load", or "exit" for an exit() at its top
# level), and an exit() during a case or setup call is a SystemExit with
# "exited": true.
#
# Verdicts: a case is judged here only when the payload names its
# "check_function", a checker the teacher's modules define (registered with
# @checker, or a function of theirs); only such a case carries its
# "expected" value. Every other case is answered with its value alone and
# judged by the host. The decorator is withdrawn before the student's module
# loads, and checkers are looked up among what the teacher's modules defined,
# so the student's own code never becomes a checker.
#
# A payload with "probe" loads the teacher modules only and answers the
# names they define: {"checkers": [...], "callables": [...]}; the host asks
# once per run, before any student, which cases have an in-process checker.
#
# Everything the harness needs is imported before the guard is installed.
import builtins
import copy as _tf_copy
import importlib.util
import json
import sys

try:
    _tf_install_import_guard
except NameError:  # run on its own from the source tree
    from harness_common import (_fuzzy_lookup, _tf_exit_code_text, _tf_install_import_guard, _tf_load_student,
                                _tf_not_found_message, _tf_open_channels, _tf_relative, _tf_remove_import_guard,
                                _tf_send, _tf_student_traceback)


class _TfSetupFailed(Exception):
    """Ends the run with a setup failure object."""

    def __init__(self, ident, error_type, message, raised=None, **extra):
        super().__init__(message)
        self.ident, self.error_type, self.message, self.raised = ident, error_type, message, raised
        self.extra = extra


def _tf_convert(value):
    """A returned object as JSON-ready data: scalars as they are, sequences as
    lists, sets sorted, dicts with text keys, anything else as its text."""
    if value is None or isinstance(value, (str, int, float, bool)):
        return value
    if isinstance(value, (list, tuple)):
        return [_tf_convert(v) for v in value]
    if isinstance(value, (set, frozenset)):
        items = [_tf_convert(v) for v in value]
        try:
            return sorted(items)
        except TypeError:  # elements of kinds that do not compare
            return sorted(items, key=repr)
    if isinstance(value, dict):
        return {str(k): _tf_convert(v) for k, v in value.items()}
    return str(value)


def _tf_main():
    payload, channel = _tf_open_channels()
    file_path = payload.get("file", "")
    copy_refs = payload.get("copy_refs", True)
    ctx = {}
    checkers = {}

    def checker(arg):
        """Registers a checker function: bare, for the target named by the
        function's own name without a leading "check_"; with a name, for
        that target."""
        if callable(arg) and not isinstance(arg, str):
            name = arg.__name__
            checkers[name[len("check_"):] if name.startswith("check_") else name] = arg
            return arg

        def register(fn):
            checkers[arg] = fn
            return fn
        return register

    builtins.checker = checker

    def resolve(value, copying):
        if isinstance(value, str) and value.startswith("$") and value[1:] in ctx:
            obj = ctx[value[1:]]
            return _tf_copy.deepcopy(obj) if copying else obj
        if isinstance(value, list):
            return [resolve(v, copying) for v in value]
        if isinstance(value, dict):
            return {k: resolve(v, copying) for k, v in value.items()}
        return value

    def load_teacher_modules():
        for imp_path in payload.get("imports") or []:
            spec = importlib.util.spec_from_file_location("teacher_mod", imp_path)
            if spec is None or spec.loader is None:
                raise _TfSetupFailed(imp_path, "ImportError", f"Cannot load teacher module: {imp_path}")
            module = importlib.util.module_from_spec(spec)
            # Registered while it runs, as an import would: dataclasses and
            # typing look a class's module up by name. A later teacher module
            # takes the name over.
            sys.modules["teacher_mod"] = module
            try:
                spec.loader.exec_module(module)
            except Exception as e:
                raise _TfSetupFailed(imp_path, type(e).__name__, str(e), e)
            for name in dir(module):
                if not name.startswith("_"):
                    ctx[name] = getattr(module, name)

    def load_student_module():
        module, error = _tf_load_student(file_path, payload.get("vars"))
        if error is not None:
            stage, error_type, message, raised = error
            raise _TfSetupFailed("__syntax__" if stage == "syntax" else "__import__", error_type, message, raised,
                                 stage=stage)
        return module

    def run_setup(module):
        for step in payload.get("setup") or []:
            fname, args = step["function"], step.get("args") or []
            found = _fuzzy_lookup(module, fname, len(args))
            if found is None:
                raise _TfSetupFailed(step["id"], "AttributeError", _tf_not_found_message(module, fname))
            try:
                ctx[step["id"]] = found[0](*resolve(args, False))
            except SystemExit as stop:
                raise _TfSetupFailed(step["id"], "SystemExit", _tf_exit_code_text(stop), stop, exited=True)
            except Exception as e:
                raise _TfSetupFailed(step["id"], type(e).__name__, _tf_relative(str(e)), e)

    def call_checker(chk, value, expected):
        """The checker's (verdict, message); parameters after the first two
        receive context entries by name."""
        import inspect
        try:
            extra = list(inspect.signature(chk).parameters)[2:]
        except (TypeError, ValueError):
            extra = []
        kwargs = {}
        for name in extra:
            if name not in ctx:
                return False, f"Checker dependency '{name}' not found in context"
            kwargs[name] = ctx[name]
        verdict, message = chk(value, expected, **kwargs)
        return verdict, message

    def run_case(module, case):
        fname, args = case["function"], case.get("args") or []
        found = _fuzzy_lookup(module, fname, len(args))
        if found is None:
            return {"ok": False, "name": case["name"], "error_type": "AttributeError",
                    "error_message": _tf_not_found_message(module, fname)}
        # A function found by a similar name is named, so the student can be
        # told.
        matched = {"matched": found[1]} if found[1] != fname else {}
        try:
            value = found[0](*resolve(args, copy_refs))
            converted = _tf_convert(value)
        except SystemExit as stop:
            return traced({"ok": False, "name": case["name"], "error_type": "SystemExit",
                           "error_message": _tf_exit_code_text(stop), "exited": True, **matched}, stop)
        except Exception as e:
            # A value that cannot be written out (no text form, a cycle) fails
            # its own case, as in the single-call harness, not the whole chain.
            return traced({"ok": False, "name": case["name"], "error_type": type(e).__name__,
                           "error_message": _tf_relative(str(e)), **matched}, e)
        check_function = case.get("check_function")
        chk = teacher_checkers.get(check_function, teacher_callables.get(check_function)) if check_function else None
        entry = {"name": case["name"], "value": converted, "type": type(value).__name__, **matched}
        if chk is None:
            entry["ok"] = True
            return entry
        entry["checked"] = True
        try:
            verdict, message = call_checker(chk, value, case.get("expected"))
            entry["ok"] = bool(verdict)
            # Converted like values, so a message object the JSON writer cannot
            # take does not cost the whole chain its output.
            entry["message"] = _tf_convert(message) if message else ""
        except Exception as e:
            entry["ok"] = False
            entry["message"] = f"Checker error: {type(e).__name__}: {e}"
        return entry

    def traced(answer, raised):
        """The answer with the student's traceback of what was raised."""
        if raised is not None:
            answer["traceback"] = _tf_student_traceback(raised)
        return answer

    def send_failure(failure):
        _tf_send(channel, {}, json.dumps(traced({"setup_failed": True, "id": failure.ident,
                                                 "error_type": failure.error_type,
                                                 "error_message": failure.message, **failure.extra},
                                                failure.raised)))

    try:
        load_teacher_modules()
    except _TfSetupFailed as failure:
        return send_failure(failure)
    # What the teacher's modules defined is all a case may be checked by.
    del builtins.checker
    teacher_checkers = dict(checkers)
    teacher_callables = {name: obj for name, obj in ctx.items() if callable(obj)}
    if payload.get("probe"):
        _tf_send(channel, {}, json.dumps({"checkers": sorted(teacher_checkers),
                                          "callables": sorted(teacher_callables)}))
        return
    try:
        ctx.update(payload.get("vars") or {})
        _tf_install_import_guard(payload.get("allowed_imports"), payload.get("modules"))
        module = load_student_module()
        _tf_remove_import_guard()
        run_setup(module)
    except _TfSetupFailed as failure:
        return send_failure(failure)
    results = [run_case(module, case) for case in payload.get("cases") or []]
    _tf_send(channel, {}, json.dumps(results))


_tf_main()
