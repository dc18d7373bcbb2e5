# The single-call harness: loads a student's file behind the import guard,
# calls one function once and writes one JSON answer object to the result
# channel. Run as `python -I -B -c <harness_common.py + this file>`; the
# payload, read from descriptor 3, is a JSON object with "file", "function",
# "args", "vars", "allowed_imports", "modules" and "paths". Every path it
# handles ends with exit status 0, also when the student's code calls
# exit().
#
# An error answer carries "traceback" (the student's frames only, files
# named relative to the submission) when the student's code raised, and
# "stage" when the file did not load: "syntax", "load", or "exit" when its
# top-level code called exit(). An exit() during the call is answered as a
# SystemExit with "exited": true.
#
# Everything the harness needs is imported before the guard is installed;
# what is loaded here is therefore visible to student code through
# sys.modules.
import json
import sys

try:
    _tf_install_import_guard
except NameError:  # run on its own from the source tree
    from harness_common import (_fuzzy_lookup, _tf_exit_code_text, _tf_install_import_guard, _tf_load_student,
                                _tf_not_found_message, _tf_open_channels, _tf_relative, _tf_send,
                                _tf_student_traceback)


def _tf_single_call():
    payload, channel = _tf_open_channels()
    file_path = payload["file"]
    func_name = payload["function"]
    args = payload["args"]

    def fail(error_type, message, raised=None, **extra):
        answer = {"ok": False, "error_type": error_type, "error_message": message, **extra}
        if raised is not None:
            answer["traceback"] = _tf_student_traceback(raised)
        _tf_send(channel, answer)

    _tf_install_import_guard(payload.get("allowed_imports"), payload.get("modules"))

    module, error = _tf_load_student(file_path, payload.get("vars"))
    if error is not None:
        stage, error_type, message, raised = error
        return fail(error_type, message, raised, stage=stage)

    found = _fuzzy_lookup(module, func_name, len(args))
    if found is None:
        return fail("AttributeError", _tf_not_found_message(module, func_name))
    func, used = found
    # A function found by a similar name is named in the answer, so the
    # student can be told.
    matched = {"matched": used} if used != func_name else {}
    text = None
    try:
        value = func(*args)
        answer = {"ok": True, "value": value, "type": type(value).__name__, **matched}
        if type(value) is not str:
            # Converted here, so a value the JSON writer refuses is reported
            # as the function's error.
            text = json.dumps(answer)
    except SystemExit as stop:
        return fail("SystemExit", _tf_exit_code_text(stop), stop, exited=True, **matched)
    except Exception as e:
        return fail(type(e).__name__, _tf_relative(str(e)), e, **matched)
    _tf_send(channel, answer, text)


_tf_single_call()
