-- procedure: Lab_SaveRequestForm(Module, ExamCode, RequestDetailID, EmployeeCode, CSNumber, DateRequested, Section, Priority, Remarks, Extra1, Extra2, Extra3)
--
-- Saves one exam of the request form being printed: counts one more print of the exam
-- (its print state moves N -> Y -> D) and adds the exam to the employee's staging rows with
-- its new print count. An exam that is not on the charge slip fails the save (the staging
-- table's trigger refuses a row without print count) and nothing is kept.

UPDATE Laboratory.tbLabRequestDetail
SET PrintCount = PrintCount + 1
WHERE RequestDetailID = @RequestDetailID AND CSNumber = @CSNumber AND ExamCode = @ExamCode;

INSERT INTO Laboratory.tbLabRequestForm
    (Module, ExamCode, RequestDetailID, EmployeeCode, CSNumber, DateRequested, Section,
     Priority, Remarks, Extra1, Extra2, Extra3, PrintCount, SavedAt)
VALUES
    (@Module, @ExamCode, @RequestDetailID, @EmployeeCode, @CSNumber, @DateRequested, @Section,
     @Priority, @Remarks, @Extra1, @Extra2, @Extra3,
     (SELECT d.PrintCount FROM Laboratory.tbLabRequestDetail d
      WHERE d.RequestDetailID = @RequestDetailID AND d.CSNumber = @CSNumber
        AND d.ExamCode = @ExamCode),
     strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'));
