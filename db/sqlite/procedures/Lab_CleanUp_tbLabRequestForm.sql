-- procedure: Lab_CleanUp_tbLabRequestForm(EmployeeCode)
--
-- Empties one employee's request form staging rows before a new form is saved.

DELETE FROM Laboratory.tbLabRequestForm WHERE EmployeeCode = @EmployeeCode;
