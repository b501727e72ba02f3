DROP VIEW IF EXISTS anyrich;
DROP VIEW IF EXISTS total;
DROP VIEW IF EXISTS idle;

CREATE VIEW idle (pname) AS
SELECT DISTINCT t2.pname
FROM emp AS t1, proj AS t2
WHERE t2.lead = t1.name
  AND NOT EXISTS (SELECT 1 FROM dept AS n1 WHERE n1.dname = t1.dept);

CREATE VIEW total (dept, c2) AS
SELECT DISTINCT t1.g1, t1.a1
FROM (SELECT d.v2 AS g1, SUM(d.v3) AS a1 FROM (SELECT DISTINCT s.name AS v1, s.dept AS v2, s.salary AS v3 FROM emp AS s) AS d GROUP BY d.v2) AS t1;

CREATE VIEW anyrich (holds) AS
SELECT DISTINCT 1
FROM emp AS t1
WHERE t1.salary > 5000;

-- idle
\qecho idle
SELECT * FROM idle;
-- total
\qecho total
SELECT * FROM total;
-- anyrich
\qecho anyrich
SELECT * FROM anyrich;
